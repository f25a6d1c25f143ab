#pragma once
// What the user sees while the fleet runs: on a terminal the live view (a
// summary line, the failed modules and as many running ones as the height
// holds, redrawn in place); otherwise plain lines, one per engine message and
// outcome.
#include "liveview.h"

#include <cstdio>
#include <string>

namespace ruvo::fleet {

class ProgressView {
public:
    ProgressView(bool table, std::FILE* out);

    bool isTable() const { return table_; }
    // A plain line (the live view keeps them out).
    void line(const std::string& text);
    // Live view: redraws in place for the terminal's current size.
    void draw(const LiveSnapshot& snapshot);
    // Live view: leaves the last drawing on the screen and moves below it.
    void close();

private:
    bool table_;
    std::FILE* out_;
    int drawnLines_ = 0;
};

} // namespace ruvo::fleet
