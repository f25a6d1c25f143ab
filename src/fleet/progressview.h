#pragma once
// What the user sees while the fleet runs: on a terminal a live table, one row
// per module with its image, phase and percent; otherwise plain lines, one per
// engine message and outcome.
#include <cstdio>
#include <string>
#include <vector>

namespace ruvo::fleet {

struct ProgressRow {
    std::string mac;
    std::string ip;
    std::string state; // "waiting", "running", "upgraded", "failed", ...
    std::string image; // "bin 1/2"
    int percent = -1;
    std::string phase; // the engine's last message, or the outcome's reason
    bool running = false;
};

class ProgressView {
public:
    ProgressView(bool table, std::FILE* out);

    bool isTable() const { return table_; }
    // A plain line (in table mode only the lines that matter after the run are kept out).
    void line(const std::string& text);
    // Table mode: redraws the rows in place; the header line carries `headline`.
    void draw(const std::string& headline, const std::vector<ProgressRow>& rows);
    // Table mode: leaves the last drawing on the screen and moves below it.
    void close();

private:
    int terminalRows() const;

    bool table_;
    std::FILE* out_;
    int drawnLines_ = 0;
};

} // namespace ruvo::fleet
