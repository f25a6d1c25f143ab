// How a run that changes many modules stops: the error budget, the way it
// ended, its exit code and the --report path of a refused command line.
#include "common/runcontrol/runstop.h"

#include <gtest/gtest.h>

using namespace ruvo;

namespace {

TEST(FailureBudget, CountsAndPercentagesOfTheTargets)
{
    struct Case {
        const char* text;
        std::size_t targets;
        int allowed;
    };
    // A percentage is taken of the targets and rounded down: 5% of 19 is 0.95 and 33.3% of 3 is
    // 0.999, so both allow no failure at all. A plain count does not depend on the targets.
    const Case cases[] = {
        {"3", 40, 3},
        {"0", 40, 0},
        {"5%", 100, 5},
        {"5%", 40, 2}, // rounded down: 2 allowed, the 3rd failure halts
        {"5%", 19, 0},
        {"2.5%", 1000, 25},
        {"100%", 7, 7},
        {"0%", 1000, 0},
        {"33.3%", 3, 0},
    };
    for (const Case& c : cases) {
        const auto budget = parseFailureBudget(c.text);
        ASSERT_TRUE(budget) << c.text;
        EXPECT_TRUE(budget->limited());
        EXPECT_EQ(budget->allowed(c.targets), c.allowed) << c.text << " of " << c.targets;
        // The text is kept as typed because the halt message quotes it after --max-failed.
        EXPECT_EQ(budget->text, c.text);
    }
    // A budget that was never set is unlimited, which differs from "0", where the first failure
    // halts.
    EXPECT_FALSE(FailureBudget {}.limited());
}

TEST(FailureBudget, RefusesWhatIsNeitherACountNorAPercentage)
{
    // A general number parser such as strtod would take 1e2, nan and inf, so these need a refusal
    // of their own. A fraction is allowed in a percentage only: 3.5 is refused, while 2.5% is
    // valid.
    for (const char* text : {"", "-1", "3.5", "%", "101%", "-5%", "5 %", "x%", "1e2%", "nan%", "inf%", "5%%", "3 "})
        EXPECT_FALSE(parseFailureBudget(text)) << '"' << text << '"';
}

TEST(FailureBudget, TheHaltSaysHowManyFailedAndWhatWasAllowed)
{
    // The noun gets its plural s except for a count of 1. A percentage also shows what it came to:
    // 5% of 100 modules is 5, so the 6th failure is over the budget.
    EXPECT_EQ(overBudgetText(*parseFailureBudget("3"), 40, 4, "upgrade"),
        "4 upgrades failed, more than --max-failed 3 allows");
    EXPECT_EQ(overBudgetText(*parseFailureBudget("5%"), 100, 6, "module"),
        "6 modules failed, more than --max-failed 5% allows (5 of 100 modules)");
    EXPECT_EQ(overBudgetText(*parseFailureBudget("0"), 40, 1, "module"),
        "1 module failed, more than --max-failed 0 allows");
}

TEST(RunEnd, ASecondInterruptOutweighsAHaltAndAHaltTheFirstInterrupt)
{
    // Order of precedence: two or more signals give Incomplete, then a halt gives Halted, then a
    // single signal gives Interrupted.
    EXPECT_EQ(runEndOf(false, 0), RunEnd::Completed);
    EXPECT_EQ(runEndOf(true, 0), RunEnd::Halted);
    EXPECT_EQ(runEndOf(false, 1), RunEnd::Interrupted);
    EXPECT_EQ(runEndOf(true, 1), RunEnd::Halted);
    EXPECT_EQ(runEndOf(true, 2), RunEnd::Incomplete);
    EXPECT_EQ(runEndOf(false, 5), RunEnd::Incomplete);

    // The halt's reason survives a second signal as part of the longer text, so the report still
    // tells why the run had halted.
    EXPECT_EQ(runStatusOf(true, "4 upgrades failed", 0).reason, "4 upgrades failed");
    EXPECT_EQ(runStatusOf(false, "", 1).reason, "interrupted by a signal");
    EXPECT_EQ(runStatusOf(true, "4 upgrades failed", 2).reason,
        "ended at once by a second signal after it halted: 4 upgrades failed");
}

TEST(RunEnd, OnlyACompletedRunOfDoneModulesExitsWithZero)
{
    struct Case {
        RunEnd end;
        bool done;
        int code;
        const char* name;
    };
    // Whether the modules are done matters for Completed alone; the other ends give a code other
    // than 0 even when `done` is true.
    const Case cases[] = {
        {RunEnd::Completed, true, 0, "completed"},
        {RunEnd::Completed, false, 1, "completed"},
        {RunEnd::Halted, false, 1, "halted"},
        {RunEnd::Interrupted, true, 1, "interrupted"}, // stopped from outside, even with nothing left to do
        {RunEnd::Incomplete, true, 1, "incomplete"},
        {RunEnd::Refused, false, 2, "refused"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runExitCode(c.end, c.done), c.code) << c.name;
        EXPECT_STREQ(runEndName(c.end), c.name);
    }
}

TEST(RunEnd, TheLineBeforeTheTotals)
{
    // Completed and Refused add no line, even when a reason is given.
    EXPECT_EQ(runEndLine({RunEnd::Completed, {}}), "");
    EXPECT_EQ(runEndLine({RunEnd::Refused, "bad"}), "");
    EXPECT_EQ(runEndLine({RunEnd::Halted, "4 upgrades failed, more than --max-failed 3 allows"}),
        "Halted: 4 upgrades failed, more than --max-failed 3 allows; no module started after that.\n");
    EXPECT_EQ(runEndLine({RunEnd::Interrupted, {}}),
        "Interrupted: no module started after the signal; the running ones finished.\n");
    EXPECT_EQ(runEndLine({RunEnd::Incomplete, {}}),
        "Ended at once by a second signal: the modules running then are incomplete.\n");
}

TEST(ReportPath, TheLastReportOptionThatNamesAFile)
{
    using Args = std::vector<std::string>;
    // The path is found although --bogus is unknown, so a command line that is refused can still
    // leave its report.
    EXPECT_EQ(reportPathIn(Args {"--bin", "fw.bin", "--report", "r.json", "--bogus"}), "r.json");
    EXPECT_EQ(reportPathIn(Args {"--report", "a.json", "--report", "b.json"}), "b.json");
    EXPECT_EQ(reportPathIn(Args {"--report"}), "");
    EXPECT_EQ(reportPathIn(Args {"--report", "--bin", "fw.bin"}), ""); // a forgotten value, not a file
    EXPECT_EQ(reportPathIn(Args {"apply", "pump.json"}), "");
}

} // namespace
