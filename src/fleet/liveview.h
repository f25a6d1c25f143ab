#pragma once
// What the live view draws on a terminal of a given size, for any number of
// modules: one summary line (counts per state, modules per second, time left),
// the failed modules in the order they failed (the newest when they do not all
// fit) and the running modules as far as the height allows. Pure: the states in,
// the lines out; the terminal layer only prints them.
#include <string>
#include <vector>

namespace ruvo::fleet {

struct LiveCounts {
    int reading = 0;  // the presence check and the read before the plan
    int waiting = 0;  // judged, waiting for a free engine
    int running = 0;
    int upgraded = 0;
    int skipped = 0;
    int failed = 0;
    int absent = 0;
    int incomplete = 0;
    int notStarted = 0; // the run halted or was interrupted before they started

    int finished() const { return upgraded + skipped + failed + absent + incomplete + notStarted; }
};

struct LiveRow {
    std::string mac;
    std::string ip;
    std::string image; // "bin 1/2"
    int percent = -1;
    std::string phase; // the engine's last message
};

struct LiveSnapshot {
    int total = 0; // modules in the run (left-out ones not counted)
    LiveCounts counts;
    double seconds = 0;                // since the run began
    std::vector<LiveRow> running;      // in the order they started
    std::vector<std::string> failures; // "MAC  address  reason", in the order they failed
    bool interrupted = false;
    std::string halted;     // why the run halted (--max-failed, a canary); empty while it goes on
    int canariesPending = 0; // canaries still to prove the images; the others wait for them
};

// "1000 modules: 12 reading, 300 waiting, 600 running, 80 upgraded, ...; 4.1/s, about 3 min left"
std::string liveSummaryLine(const LiveSnapshot& snapshot);

// At most rows - 1 lines (the cursor keeps the last row, so nothing scrolls),
// none longer than columns - 1 characters (so none wraps).
std::vector<std::string> liveViewLines(const LiveSnapshot& snapshot, int rows, int columns);

} // namespace ruvo::fleet
