// The summary, the dry run's plan, the JSON report and the exit code.
#include "fleet/summary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ruvo::fleet;

namespace {

ModuleResult result(const std::string& ip, Outcome outcome, const std::string& reason = {})
{
    ModuleResult r;
    r.mac = "02-52-C0-A8-10-" + ip.substr(ip.size() - 2);
    r.ip = ip;
    r.outcome = outcome;
    r.reason = reason;
    r.versions = "2.10 -> 2.11, web";
    r.images = {"bin", "web"};
    // Only Skipped clears this here. Tests of absent or waiting modules clear it themselves, since
    // it decides whether the summary line shows a time.
    r.started = outcome != Outcome::Skipped;
    // 17.25 is exact in binary and lies halfway between two one-decimal values. The expected texts
    // hold 17.2, so they also fix how the tie is rounded.
    r.seconds = 17.25;
    return r;
}

// Covers exitCodeFor, which looks at the outcomes alone. An empty list gives 0 here, while
// runExitCodeFor gives 1 for a completed run that found nothing. Planned counts as a good end, so
// a dry run without refusals can give 0.
TEST(ExitCode, ZeroOnlyWhenEveryModuleEndedUpgradedOrSkipped)
{
    struct Case {
        std::vector<Outcome> outcomes;
        int code;
    };
    const Case cases[] = {
        {{}, 0},
        {{Outcome::Upgraded, Outcome::Skipped}, 0},
        {{Outcome::Planned, Outcome::Skipped}, 0},
        {{Outcome::Upgraded, Outcome::Failed}, 1},
        {{Outcome::Upgraded, Outcome::Incomplete}, 1},
        {{Outcome::Upgraded, Outcome::Absent}, 1},
        {{Outcome::Upgraded, Outcome::NotStarted}, 1},
    };
    for (const auto& c : cases) {
        std::vector<ModuleResult> results;
        // The number of results so far becomes the last digit, giving .100, .101 and so on. This
        // keeps addresses distinct and three digits long while a case has at most ten modules.
        for (Outcome o : c.outcomes)
            results.push_back(result("192.168.16.10" + std::to_string(results.size()), o));
        EXPECT_EQ(exitCodeFor(results), c.code) << results.size();
    }
}

// The input order is upgraded, failed, skipped, incomplete, but the text lists skipped before
// failed. The groups therefore have a fixed order of their own, and an outcome without modules
// gets no heading.
TEST(Summary, GroupsByOutcomeWithMacAddressVersionsTimeAndReason)
{
    const std::vector<ModuleResult> results {result("192.168.16.100", Outcome::Upgraded),
        result("192.168.16.118", Outcome::Failed, "bin: File upload error : WriteRefused"),
        result("192.168.16.101", Outcome::Skipped, "firmware already 2.11"),
        result("192.168.16.102", Outcome::Incomplete, "interrupted before the web image")};
    const std::string text = summaryText(results, 20.04);
    // The skipped line has no time because its module never started; the failed and incomplete
    // ones did. The run's 20.04 seconds are shown as 20.0.
    EXPECT_EQ(text,
        "upgraded (1):\n"
        "  02-52-C0-A8-10-00  192.168.16.100   2.10 -> 2.11, web  17.2 s\n"
        "skipped (1):\n"
        "  02-52-C0-A8-10-01  192.168.16.101   2.10 -> 2.11, web  firmware already 2.11\n"
        "failed (1):\n"
        "  02-52-C0-A8-10-18  192.168.16.118   2.10 -> 2.11, web  17.2 s  bin: File upload error : WriteRefused\n"
        "incomplete (1):\n"
        "  02-52-C0-A8-10-02  192.168.16.102   2.10 -> 2.11, web  17.2 s  interrupted before the web image\n"
        "Summary: 1 upgraded, 1 skipped, 1 failed, 1 incomplete in 20.0 s.\n");
}

TEST(Plan, SaysWhatWouldHappenAndThatNothingWasWritten)
{
    const std::vector<ModuleResult> results {result("192.168.16.100", Outcome::Planned),
        result("192.168.16.119", Outcome::Failed, "Type mismatch. This firmware file is not for this device !")};
    // A failure in a dry run is worded as refused, and its reason takes the place of versions and
    // images. The planned line joins its image names with a plus sign. No time appears, although
    // the helper set one.
    EXPECT_EQ(planText(results),
        "02-52-C0-A8-10-00  192.168.16.100   upgrade  2.10 -> 2.11, web  (bin+web)\n"
        "02-52-C0-A8-10-19  192.168.16.119   refused  Type mismatch. This firmware file is not for this device !\n"
        "Plan: 1 to upgrade, 0 to skip, 1 refused. Nothing was written.\n");
}

TEST(Report, JsonCarriesTotalsAndEveryModule)
{
    // The quotes inside the reason must be escaped in the JSON and come back unchanged after
    // parsing.
    ModuleResult failed = result("192.168.16.118", Outcome::Failed, "bin: \"WriteRefused\"");
    failed.name = "Hall 2";
    const std::vector<ModuleResult> results {result("192.168.16.100", Outcome::Upgraded), failed};
    // Parsing the report instead of comparing its text leaves key order and spacing free to
    // change.
    const auto doc = QJsonDocument::fromJson(reportJson(results, 21.5, false));
    ASSERT_TRUE(doc.isObject());
    const QJsonObject root = doc.object();
    EXPECT_EQ(root["upgraded"].toInt(), 1);
    EXPECT_EQ(root["failed"].toInt(), 1);
    EXPECT_EQ(root["skipped"].toInt(), 0);
    EXPECT_EQ(root["exitCode"].toInt(), 1);
    EXPECT_DOUBLE_EQ(root["seconds"].toDouble(), 21.5);
    const QJsonArray modules = root["modules"].toArray();
    // This must stop the test on a wrong size, because the next step reads index 1.
    ASSERT_EQ(modules.size(), 2);
    // The failed module was passed second and is expected second, so the report keeps the order of
    // its input.
    const QJsonObject m = modules[1].toObject();
    EXPECT_EQ(m["mac"].toString(), "02-52-C0-A8-10-18");
    EXPECT_EQ(m["ip"].toString(), "192.168.16.118");
    EXPECT_EQ(m["name"].toString(), "Hall 2");
    EXPECT_EQ(m["outcome"].toString(), "failed");
    EXPECT_EQ(m["reason"].toString(), "bin: \"WriteRefused\"");
    EXPECT_EQ(m["images"].toArray().size(), 2);
}

TEST(Summary, AbsentAddressesHaveTheirOwnGroupCountAndJsonTotal)
{
    ModuleResult absent = result("10.16.0.100", Outcome::Absent, "No device connected at IP address: 10.16.0.100");
    // The helper fills in MAC, versions, images and a start, none of which an address without a
    // device has. They are reset so that the tests see the empty columns.
    absent.mac = "?";
    absent.versions.clear();
    absent.images.clear();
    absent.started = false;
    const std::vector<ModuleResult> results {result("192.168.16.100", Outcome::Upgraded), absent};
    // The question mark is padded to the width of a MAC address so that the addresses stay
    // aligned. The absent total is added only when there is one, whereas upgraded, skipped and
    // failed are printed even at zero.
    EXPECT_EQ(summaryText(results, 20.04),
        "upgraded (1):\n"
        "  02-52-C0-A8-10-00  192.168.16.100   2.10 -> 2.11, web  17.2 s\n"
        "absent (1):\n"
        "  ?                  10.16.0.100        No device connected at IP address: 10.16.0.100\n"
        "Summary: 1 upgraded, 0 skipped, 0 failed, 1 absent in 20.0 s.\n");
    EXPECT_EQ(planText({absent}),
        "?                  10.16.0.100      absent   No device connected at IP address: 10.16.0.100\n"
        "Plan: 0 to upgrade, 0 to skip, 0 refused, 1 absent. Nothing was written.\n");
    const QJsonObject root = QJsonDocument::fromJson(reportJson(results, 20.04, false)).object();
    EXPECT_EQ(root["absent"].toInt(), 1);
    EXPECT_EQ(root["failed"].toInt(), 0);
    EXPECT_EQ(root["exitCode"].toInt(), 1);
    EXPECT_EQ(root["modules"].toArray()[1].toObject()["outcome"].toString(), "absent");
}

// The same upgraded module gives 0 or 1 depending on how the run ended, so the outcomes alone are
// not enough. A refused run gives 2, which keeps it apart from a run that ended badly.
TEST(ExitCode, TheRunsEndDecidesBeforeTheModules)
{
    const std::vector<ModuleResult> upgraded {result("192.168.16.100", Outcome::Upgraded)};
    EXPECT_EQ(runExitCodeFor(upgraded, ruvo::RunEnd::Completed), 0);
    EXPECT_EQ(runExitCodeFor(upgraded, ruvo::RunEnd::Interrupted), 1) << "stopped from outside";
    EXPECT_EQ(runExitCodeFor({}, ruvo::RunEnd::Completed), 1) << "no module found";
    EXPECT_EQ(runExitCodeFor({}, ruvo::RunEnd::Refused), 2);
}

TEST(Summary, AHaltedRunListsTheModulesNotStartedAndSaysWhyItHalted)
{
    ModuleResult canary = result("192.168.16.100", Outcome::Failed, "bin: The module did not come back within 60 s.");
    canary.canary = true;
    // The helper marks NotStarted modules as started, so the flag is cleared below; otherwise the
    // line would show a time for a module that never ran.
    ModuleResult waiting = result("192.168.16.102", Outcome::NotStarted, "halted");
    waiting.started = false;
    const std::vector<ModuleResult> results {canary, waiting};
    const ruvo::RunStatus halted {ruvo::RunEnd::Halted, "the canary 02-52-C0-A8-10-00 (192.168.16.100) failed"};
    // The canary mark stands between time and reason. The halt reason gets its own line just
    // before the totals, and the group of waiting modules comes after the failed one.
    EXPECT_EQ(summaryText(results, 61.9, halted),
        "failed (1):\n"
        "  02-52-C0-A8-10-00  192.168.16.100   2.10 -> 2.11, web  17.2 s  (canary)  bin: The module did not come back "
        "within 60 s.\n"
        "not started (1):\n"
        "  02-52-C0-A8-10-02  192.168.16.102   2.10 -> 2.11, web  halted\n"
        "Halted: the canary 02-52-C0-A8-10-00 (192.168.16.100) failed; no module started after that.\n"
        "Summary: 0 upgraded, 0 skipped, 1 failed, 1 not started in 61.9 s.\n");

    const QJsonObject root = QJsonDocument::fromJson(reportJson(results, 61.9, false, halted)).object();
    EXPECT_EQ(root["run"].toString(), "halted");
    EXPECT_EQ(root["reason"].toString(), "the canary 02-52-C0-A8-10-00 (192.168.16.100) failed");
    // The total's key is written notStarted, but the outcome text of a module is "not started"
    // with a space. Readers of the report depend on both spellings.
    EXPECT_EQ(root["notStarted"].toInt(), 1);
    EXPECT_EQ(root["exitCode"].toInt(), 1);
    const QJsonArray modules = root["modules"].toArray();
    EXPECT_TRUE(modules[0].toObject()["canary"].toBool());
    EXPECT_EQ(modules[1].toObject()["outcome"].toString(), "not started");
    EXPECT_FALSE(modules[1].toObject()["canary"].toBool());
}

// With no modules to judge, the exit code comes from the run's end alone: 2 for a refusal and 1
// for the other two. The reason must reach the report unchanged.
TEST(Report, ARunWithoutModulesSaysWhyAndHowItEnded)
{
    const struct {
        ruvo::RunStatus status;
        const char* run;
        int exitCode;
    } cases[] = {
        {{ruvo::RunEnd::Completed, "no module found"}, "completed", 1},
        {{ruvo::RunEnd::Refused, "--canary needs a value"}, "refused", 2},
        {{ruvo::RunEnd::Incomplete, "the run has not ended"}, "incomplete", 1},
    };
    for (const auto& c : cases) {
        const QJsonObject root = QJsonDocument::fromJson(reportJson({}, 0, false, c.status)).object();
        EXPECT_EQ(root["run"].toString(), c.run);
        EXPECT_EQ(root["reason"].toString().toStdString(), c.status.reason);
        EXPECT_EQ(root["exitCode"].toInt(), c.exitCode) << c.run;
        EXPECT_EQ(root["modules"].toArray().size(), 0);
        // A missing key yields the default of -1 and fails. A plain toInt() would return 0 for it
        // and hide the gap.
        EXPECT_EQ(root["upgraded"].toInt(-1), 0) << "every total is there, so a reader finds its keys";
    }
}

// A carriage return and line feed together become one space, not two. Breaks and spaces at either
// end are dropped, so a text made only of a line break becomes empty.
TEST(OneLine, LineBreaksBecomeSingleSpaces)
{
    EXPECT_EQ(oneLine("File upload error : WriteRefused\r\n"), "File upload error : WriteRefused");
    EXPECT_EQ(oneLine("This firmware is not compatible.\r\nThe hardware version must be less"),
        "This firmware is not compatible. The hardware version must be less");
    EXPECT_EQ(oneLine("  plain  "), "plain");
    EXPECT_EQ(oneLine("\r\n"), "");
}

} // namespace
