// The live view's lines for a terminal of a given size: never more lines than
// the terminal has, none wider, the failures kept as they fail, the running
// modules as far as the height allows.
#include "fleet/liveview.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ruvo::fleet;

namespace {

// `total` modules: `running` of them running, `failed` failed, the rest upgraded.
LiveSnapshot fleetOf(int total, int running, int failed, double seconds = 30)
{
    LiveSnapshot s;
    s.total = total;
    s.seconds = seconds;
    s.counts.running = running;
    s.counts.failed = failed;
    // `upgraded` takes what the other two leave, so running + failed must not exceed total or this
    // count goes negative.
    s.counts.upgraded = total - running - failed;
    // The MAC's last part is 10 + i % 90, so it keeps two digits but repeats after 90 modules;
    // only the IP address stays distinct, with module 250 at 10.16.1.0.
    for (int i = 0; i < running; ++i)
        s.running.push_back({"02-52-0A-10-00-" + std::to_string(10 + i % 90), "10.16." + std::to_string(i / 250) + "."
                + std::to_string(i % 250), "bin 1/2", i % 100, "Flashing."});
    for (int i = 0; i < failed; ++i)
        s.failures.push_back("02-52-0A-10-01-00 10.16.9." + std::to_string(i) + "  bin: File upload error : WriteRefused");
    return s;
}

bool contains(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST(LiveView, TwoHundredModulesOnATwentyFourLineTerminal)
{
    const LiveSnapshot s = fleetOf(200, 150, 30);
    const auto lines = liveViewLines(s, 24, 80);
    ASSERT_LE(lines.size(), 23u) << "the last row keeps the cursor, so nothing scrolls";
    EXPECT_EQ(lines.size(), 23u) << "the room is used";
    for (const auto& l : lines)
        EXPECT_LE(l.size(), 79u) << l;
    EXPECT_EQ(lines[0].rfind("200 modules: 150 running, 20 upgraded, 30 failed", 0), 0u) << lines[0];
    // The failures keep half the room, newest last; the running ones the rest.
    EXPECT_EQ(lines[1], "failed (30, the last 10 shown):");
    EXPECT_NE(lines[11].find("10.16.9.29 "), std::string::npos) << lines[11];
    EXPECT_FALSE(contains(lines, "10.16.9.19 "));
    EXPECT_EQ(lines[12], "running (150):");
    EXPECT_EQ(lines[22], "  ... and 141 more running");
}

TEST(LiveView, NeverMoreLinesThanTheTerminalHasNorWiderLines)
{
    // One row or one column are the edge cases: rows - 1 and columns - 1 would give 0, yet the
    // view must still return one line, one character wide, so the limits below are held at 1 or
    // more.
    for (int rows : {1, 2, 3, 4, 5, 24, 60})
        for (int columns : {1, 20, 80, 200})
            for (const auto& [running, failed] : std::vector<std::pair<int, int>> {{0, 0}, {1, 0}, {0, 1}, {3, 2},
                     {150, 30}, {0, 200}, {1000, 0}, {600, 400}}) {
                // A total of at least 1000 keeps the upgraded count from going negative; with 600
                // running and 400 failed it is exactly 0.
                LiveSnapshot s = fleetOf(std::max(1000, running + failed), running, failed);
                // The odd running counts, 1 and 3, add the interrupted line, so the height limit
                // is also checked with that extra line present.
                s.interrupted = running % 2 == 1;
                const auto lines = liveViewLines(s, rows, columns);
                const std::string trace = std::to_string(rows) + "x" + std::to_string(columns) + " running "
                    + std::to_string(running) + " failed " + std::to_string(failed);
                ASSERT_FALSE(lines.empty()) << trace;
                EXPECT_LE(static_cast<int>(lines.size()), std::max(1, rows - 1)) << trace;
                for (const auto& l : lines)
                    EXPECT_LE(static_cast<int>(l.size()), std::max(1, columns - 1)) << trace;
            }
}

TEST(LiveView, WhatFitsIsShownWhole)
{
    // The expected size adds up as 1 summary, 1 + 2 lines for the failures and 1 + 3 for the
    // running modules, which puts the running heading at index 4.
    const auto lines = liveViewLines(fleetOf(200, 3, 2), 24, 120);
    ASSERT_EQ(lines.size(), 1u + 3u + 4u);
    EXPECT_EQ(lines[1], "failed (2):");
    EXPECT_EQ(lines[4], "running (3):");
    EXPECT_EQ(lines[5].rfind("  02-52-0A-10-00-10  10.16.0.0        bin 1/2     0%  Flashing.", 0), 0u) << lines[5];
    EXPECT_FALSE(contains(lines, "more running"));
}

TEST(LiveView, WithNothingRunningTheFailuresTakeTheWholeRoom)
{
    // Of the 23 usable lines the summary and the heading take 2, which leaves 21 failures, indexes
    // 79 to 99.
    const auto lines = liveViewLines(fleetOf(200, 0, 100), 24, 80);
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[1], "failed (100, the last 21 shown):");
    EXPECT_NE(lines.back().find("10.16.9.99 "), std::string::npos) << lines.back();
}

TEST(LiveView, AnInterruptedRunSaysSoUnderTheSummary)
{
    LiveSnapshot s = fleetOf(10, 2, 0);
    s.interrupted = true;
    const auto lines = liveViewLines(s, 24, 200);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("interrupted: no new module starts", 0), 0u) << lines[1];
}

TEST(LiveView, AHaltOrTheWaitForCanariesSaysSoUnderTheSummary)
{
    LiveSnapshot s = fleetOf(40, 5, 4);
    // The helper counted 31 modules as upgraded; they move to `notStarted` so that 5 + 4 + 31
    // still makes 40. The summary prints "0 upgraded" even so, while other states at zero are left
    // out.
    s.counts.upgraded = 0;
    s.counts.notStarted = 31;
    s.halted = "4 upgrades failed, more than --max-failed 3 allows";
    auto lines = liveViewLines(s, 24, 200);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("40 modules: 5 running, 0 upgraded, 4 failed, 31 not started;", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "halted: 4 upgrades failed, more than --max-failed 3 allows; no new module starts, running "
                        "ones finish their image");

    // Building a new snapshot also clears the halt reason, so the line under the summary can now
    // be about the canaries.
    s = fleetOf(40, 2, 0);
    s.counts.upgraded = 0;
    s.counts.waiting = 38;
    s.canariesPending = 2;
    lines = liveViewLines(s, 24, 200);
    EXPECT_EQ(lines[1], "canaries first: the others wait for 2 canaries to prove the new images");
    EXPECT_LE(lines[1].size(), 79u) << "whole on a terminal of 80 columns";
}

TEST(LiveSummary, CountsPerStateModulesPerSecondAndTimeLeft)
{
    // The rate is the finished modules over the seconds, and the time left is the rest over that
    // rate: 2000 finished in 400 s is 5.0/s, and 1000 / 5 = 200 s reads as about 3 min. With no
    // time passed or nothing finished the time left is unknown, and with nothing left to do it is
    // omitted.
    const struct {
        LiveSnapshot snapshot;
        const char* line;
    } cases[] = {
        {fleetOf(100, 50, 0, 25), "100 modules: 50 running, 50 upgraded; 2.0/s, about 25 s left  (25 s)"},
        {fleetOf(1000, 100, 0, 0), "1000 modules: 100 running, 900 upgraded; 0.0/s, time left unknown  (0 s)"},
        {fleetOf(1000, 1000, 0, 20), "1000 modules: 1000 running, 0 upgraded; 0.0/s, time left unknown  (20 s)"},
        {fleetOf(1000, 500, 0, 50), "1000 modules: 500 running, 500 upgraded; 10.0/s, about 50 s left  (50 s)"},
        {fleetOf(3000, 1000, 0, 400), "3000 modules: 1000 running, 2000 upgraded; 5.0/s, about 3 min left  (7 min)"},
        {fleetOf(4, 0, 0, 19.2), "4 modules: 4 upgraded; 0.2/s  (19 s)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(liveSummaryLine(c.snapshot), c.line);

    LiveSnapshot mixed = fleetOf(100, 0, 0, 10);
    // The values follow the order in which the states are printed and add up to 100. Finished are
    // 30 + 5 + 10 + 15 + 5 = 65, so 6.5/s over 10 s, and the 35 others need about 5 s. Skipped,
    // failed, absent and incomplete modules thus count towards the rate.
    mixed.counts = {5, 10, 20, 30, 5, 10, 15, 5};
    EXPECT_EQ(liveSummaryLine(mixed), "100 modules: 5 reading, 10 waiting, 20 running, 30 upgraded, 5 skipped, "
                                      "10 failed, 15 absent, 5 incomplete; 6.5/s, about 5 s left  (10 s)");
}

} // namespace
