/*
 * Turns a snapshot of the run into the text lines of the live view. liveViewLines puts the summary
 * first, then at most one stage line, and shares the remaining height between the failed and the
 * running modules. Each block pays for its own heading out of its share, so the total stays within
 * the height given. Nothing is kept between calls: the same snapshot and size give the same lines.
 */
#include "liveview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ruvo::fleet {

namespace {

// The unit changes at 90 and not at 60, so short spans keep their detail: 89 gives "89 s", 90
// gives "2 min" (rounded to the nearest minute) and 5400 gives "1 h 30 min".
std::string durationText(double seconds)
{
    const long s = std::lround(seconds);
    if (s < 90)
        return std::to_string(s) + " s";
    if (s < 90 * 60)
        return std::to_string((s + 30) / 60) + " min";
    return std::to_string(s / 3600) + " h " + std::to_string((s % 3600 + 30) / 60) + " min";
}

std::string fitted(std::string line, int columns)
{
    // At least one character is kept, so a width reported as 0 or 1 does not turn negative and
    // wrap to a huge size_t.
    const std::size_t width = static_cast<std::size_t>(std::max(1, columns - 1));
    if (line.size() > width)
        line.resize(width);
    return line;
}

std::string rowText(const LiveRow& row)
{
    char text[96];
    const std::string percent = row.percent >= 0 ? std::to_string(row.percent) + "%" : "";
    // The fixed columns take 54 characters: 17 hold a MAC address and 15 the longest dotted IPv4
    // address. The phase is appended outside the buffer, so its length is limited only by
    // fitted(). A negative percent leaves its column blank.
    std::snprintf(text, sizeof text, "  %-17s  %-15s  %-8s  %4s  ", row.mac.c_str(), row.ip.c_str(),
        row.image.c_str(), percent.c_str());
    return text + row.phase;
}

} // namespace

std::string liveSummaryLine(const LiveSnapshot& snapshot)
{
    const LiveCounts& c = snapshot.counts;
    std::string line = std::to_string(snapshot.total) + " modules:";
    const std::pair<int, const char*> parts[] = {{c.reading, "reading"}, {c.waiting, "waiting"},
        {c.running, "running"}, {c.upgraded, "upgraded"}, {c.skipped, "skipped"}, {c.failed, "failed"},
        {c.absent, "absent"}, {c.incomplete, "incomplete"}, {c.notStarted, "not started"}};
    bool first = true;
    for (const auto& [n, name] : parts) {
        // Zero counts are left out, except "upgraded", which therefore shows from the start.
        if (n == 0 && std::string(name) != "upgraded")
            continue;
        line += std::string(first ? " " : ", ") + std::to_string(n) + " " + name;
        first = false;
    }
    char rate[48];
    const int finished = c.finished();
    // The average since the run began, with skipped and absent modules counted as finished. With
    // 80 of 1000 finished after 20 s it is 4.0/s; the 920 left need 230 s, shown as "about 4 min
    // left". Until one has finished there is no rate, and the time left is unknown.
    const double perSecond = snapshot.seconds > 0 ? finished / snapshot.seconds : 0;
    std::snprintf(rate, sizeof rate, "; %.1f/s", perSecond);
    line += rate;
    const int left = snapshot.total - finished;
    if (left > 0)
        line += perSecond > 0 ? ", about " + durationText(left / perSecond) + " left" : ", time left unknown";
    line += "  (" + durationText(snapshot.seconds) + ")";
    return line;
}

std::vector<std::string> liveViewLines(const LiveSnapshot& snapshot, int rows, int columns)
{
    const int maxLines = std::max(1, rows - 1);
    std::vector<std::string> lines {fitted(liveSummaryLine(snapshot), columns)};
    std::string stage;
    // Only one stage is shown, the most pressing first: an interrupt hides a halt, and a halt
    // hides the wait for canaries.
    if (snapshot.interrupted)
        stage = "interrupted: no new module starts, running ones finish their image; Ctrl-C again ends at once";
    else if (!snapshot.halted.empty())
        stage = "halted: " + snapshot.halted + "; no new module starts, running ones finish their image";
    else if (snapshot.canariesPending > 0)
        stage = "canaries first: the others wait for " + std::to_string(snapshot.canariesPending)
            + (snapshot.canariesPending == 1 ? " canary" : " canaries") + " to prove the new images";
    if (!stage.empty() && static_cast<int>(lines.size()) < maxLines)
        lines.push_back(fitted(stage, columns));
    int room = maxLines - static_cast<int>(lines.size());
    const int failures = static_cast<int>(snapshot.failures.size());
    const int running = static_cast<int>(snapshot.running.size());

    // The failures come first, as they fail; with modules still running they
    // keep at most half the room, so the running ones stay in sight.
    int failureRoom = 0;
    // The +1 is the heading. On 24 rows with a stage line the room is 21; 30 failures and 40
    // running modules give the failures 10 lines and the running ones 11. With room for a single
    // line, the failures' heading takes it.
    if (failures > 0 && room > 0)
        failureRoom = std::min(failures + 1, running > 0 ? std::max(1, room / 2) : room);
    int runningRoom = running > 0 ? room - failureRoom : 0;

    if (failureRoom > 0) {
        const int shown = failureRoom - 1;
        std::string head = "failed (" + std::to_string(failures);
        if (shown == 0)
            head += ")";
        else if (shown < failures)
            head += ", the last " + std::to_string(shown) + " shown):";
        else
            head += "):";
        lines.push_back(fitted(head, columns));
        // Starts at the newest ones that fit: 9 of 30 shown are indexes 21 to 29, still in the
        // order they failed.
        for (int i = failures - shown; i < failures; ++i)
            lines.push_back(fitted("  " + snapshot.failures[static_cast<std::size_t>(i)], columns));
    }
    if (runningRoom > 0) {
        lines.push_back(fitted("running (" + std::to_string(running) + "):", columns));
        const int rowsLeft = runningRoom - 1;
        const bool cut = running > rowsLeft;
        // When they don't all fit, one row is kept for the "more" line. With 10 rows for 40
        // modules, 9 are listed and the last line says 31 more.
        const int shown = cut ? std::max(0, rowsLeft - 1) : running;
        for (int i = 0; i < shown; ++i)
            lines.push_back(fitted(rowText(snapshot.running[static_cast<std::size_t>(i)]), columns));
        if (cut && rowsLeft > 0)
            lines.push_back(fitted("  ... and " + std::to_string(running - shown) + " more running", columns));
    }
    return lines;
}

} // namespace ruvo::fleet
