// The report head and the summary's last line that ruvo-fleet and ruvo-config
// apply share: which totals each shows, and how the run's end comes first.
#include "common/runcontrol/runreport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ruvo;

namespace {

// Always shown, shown only when some, the report's alone, the summary's alone.
std::vector<RunTotal> totalsWith(int done, int late, int planned, int rows)
{
    // Each row holds the report key, the count, the summary label and whether a zero is shown. An
    // empty key keeps the row out of the report, an empty label out of the summary.
    return {
        {"done", done, "done", true},
        {"late", late, "late"},
        {"planned", planned, {}},
        {{}, rows, "rows matched nothing"},
    };
}

TEST(RunSummaryEnd, ShowsTheTotalsInTheirOrderLeavingOutTheEmptyOnesThatMayGo)
{
    struct Case {
        int done, late, planned, rows;
        const char* line;
    };
    // In the third case the 5 planned do not show, because that total has no label.
    const Case cases[] = {
        {0, 0, 0, 0, "Summary: 0 done in 1.3 s.\n"},
        {2, 1, 0, 0, "Summary: 2 done, 1 late in 1.3 s.\n"},
        {2, 0, 5, 0, "Summary: 2 done in 1.3 s.\n"},
        {0, 0, 0, 3, "Summary: 0 done, 3 rows matched nothing in 1.3 s.\n"},
        {1, 4, 0, 2, "Summary: 1 done, 4 late, 2 rows matched nothing in 1.3 s.\n"},
    };
    // 1.26 seconds must appear as 1.3: the summary rounds to one decimal.
    for (const Case& c : cases)
        EXPECT_EQ(runSummaryEnd(totalsWith(c.done, c.late, c.planned, c.rows), 1.26, {}), c.line)
            << c.done << " " << c.late << " " << c.planned << " " << c.rows;
    EXPECT_EQ(runSummaryEnd({}, 0, {}), "Summary: in 0.0 s.\n");
}

TEST(RunSummaryEnd, SaysHowARunThatDidNotCompleteStoppedBeforeTheTotals)
{
    const RunStatus halted {RunEnd::Halted, "2 upgrades failed"};
    EXPECT_EQ(runSummaryEnd(totalsWith(1, 0, 0, 0), 2, halted),
        runEndLine(halted) + "Summary: 1 done in 2.0 s.\n");
    // Guards the comparison above, which would also hold if the end line were empty.
    EXPECT_FALSE(runEndLine(halted).empty());
}

TEST(RunReportHead, HoldsTheRunsEndAndEveryTotalWithAKey)
{
    // late stays in the report with 0 although the summary drops it, rows is left out for want of
    // a key, and the seconds are not rounded.
    const QJsonObject head = runReportHead(totalsWith(2, 0, 5, 3), 1.2345, true,
        {RunEnd::Interrupted, "interrupted"}, 1);
    const QJsonObject expected {
        {"dryRun", true},
        {"run", "interrupted"},
        {"reason", "interrupted"},
        {"exitCode", 1},
        {"seconds", 1.2345},
        {"done", 2},
        {"late", 0},
        {"planned", 5},
    };
    // Compares whole objects, so an additional key fails as well; the order of keys does not
    // matter.
    EXPECT_EQ(head, expected) << QJsonDocument(head).toJson().toStdString();
}

} // namespace
