// ruvo-config's pure parts: the command line of each sub-command, the list's
// order and fields, and what the apply summary counts as done.
#include "configtool/applysummary.h"
#include "configtool/commandline.h"
#include "configtool/listing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sstream>

using namespace ruvo;
using namespace ruvo::configtool;

namespace {

std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

} // namespace

TEST(ConfigCommandLine, AcceptsEachCommand)
{
    const auto list = parseConfigOptions(words("list --adapter 192.168.16.1 --json"));
    ASSERT_TRUE(list.options) << list.error;
    EXPECT_EQ(list.options->command, Command::List);
    EXPECT_EQ(list.options->adapter, "192.168.16.1");
    EXPECT_TRUE(list.options->json);

    const auto get = parseConfigOptions(words("get 192.168.16.100 -o a.json"));
    ASSERT_TRUE(get.options) << get.error;
    EXPECT_EQ(get.options->address, "192.168.16.100");
    EXPECT_EQ(get.options->output, "a.json");

    const auto set = parseConfigOptions(words("set 192.168.16.100 a.json --save"));
    ASSERT_TRUE(set.options) << set.error;
    EXPECT_EQ(set.options->settingsFile, "a.json");
    EXPECT_TRUE(set.options->save);

    const auto apply = parseConfigOptions(words("apply --scan a.json --type 1.2 --name Hall* 10.16.0.7 --targets t.txt "
                                                "--per-module p.csv --parallel 100 --report r.json --dry-run "
                                                "--max-failed 3"));
    ASSERT_TRUE(apply.options) << apply.error;
    const ConfigOptions& o = *apply.options;
    EXPECT_EQ(o.settingsFile, "a.json");
    EXPECT_TRUE(o.targets.scan);
    EXPECT_EQ(o.targets.type, 0x00010002u);
    EXPECT_EQ(o.targets.namePattern, "Hall*");
    EXPECT_EQ(o.targets.addresses, std::vector<std::string> {"10.16.0.7"});
    EXPECT_EQ(o.targets.targetFile, "t.txt");
    EXPECT_EQ(o.perModuleFile, "p.csv");
    EXPECT_EQ(o.parallel, 100);
    EXPECT_EQ(o.reportPath, "r.json");
    EXPECT_TRUE(o.dryRun);
    EXPECT_EQ(o.maxFailed.count, 3);

    EXPECT_EQ(parseConfigOptions(words("set 1.2.3.4 --help")).options->command, Command::Help);
}

TEST(ConfigCommandLine, RefusesSayingWhy)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "no command: give list, get, set or apply"},
        {"show 1.2.3.4", "unknown command show"},
        {"get", "get needs one module address"},
        {"get 1.2.3", "not an IPv4 address: 1.2.3"},
        {"get 1.2.3.4 --json", "unknown option --json for get"},
        {"list --save", "unknown option --save for list"},
        {"list -o x", "-o does not go with list"},
        {"set 1.2.3.4", "set needs a module address and a settings file"},
        {"set 1.2.3.4 a.json --dry-run --save", "--dry-run writes nothing, so it cannot --save"},
        {"apply a.json", "no target: give addresses, --targets FILE or --scan"},
        {"apply a.json --adapter 1.2.3.4 1.2.3.5", "--adapter only goes with --scan"},
        {"apply a.json --scan --parallel 0", "--parallel: expected 1 to 1000, not 0"},
        {"apply a.json --scan --type DB", "--type: expected T.S (1.2) or 0xTTTTSSSS, not DB"},
        {"apply a.json b.json --scan", "not an IPv4 address: b.json"},
        {"apply --scan", "apply needs a settings file"},
        {"apply a.json --scan --max-failed 1e3", "--max-failed: expected a number of modules (3) or a percentage"},
        {"set 1.2.3.4 a.json --max-failed 3", "--max-failed does not go with set"},
    };
    for (const auto& [line, error] : cases) {
        const auto r = parseConfigOptions(words(line));
        EXPECT_FALSE(r.options) << line;
        EXPECT_EQ(r.error.rfind(error, 0), 0u) << line << " -> " << r.error;
    }
}

TEST(ConfigList, SortedByMacWithTrimmedNames)
{
    discovery::VRKCVarnokDevice db;
    db.macAddress = "02-52-C0-A8-10-64";
    db.ipAddress = "192.168.16.100";
    db.typeText = "1.2";
    db.hwVersionText = "1.0";
    db.fwVersionText = "2.10";
    db.name = std::string("RUVO-100        ", 16);
    discovery::VRKCVarnokDevice box = db;
    box.macAddress = "02-52-0A-10-00-07";
    box.ipAddress = "10.16.0.7";
    box.typeText = "8.2";
    box.name = std::string("Door\0xxxxxxxxxxx", 16);
    const auto modules = listedModules({db, box}, {{"192.168.16.100", "255.255.255.0"}});
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0].mac, "02-52-0A-10-00-07");
    EXPECT_EQ(modules[0].name, "Door");
    EXPECT_EQ(modules[0].mask, "?"); // it did not tell
    EXPECT_EQ(modules[1].name, "RUVO-100");
    const QJsonArray json = QJsonDocument::fromJson(listJson(modules)).array();
    ASSERT_EQ(json.size(), 2);
    const QJsonObject second = json[1].toObject();
    EXPECT_EQ(second.keys(), (QStringList {"firmware", "hardware", "ip", "mac", "mask", "name", "type"}));
    EXPECT_EQ(second["mask"].toString(), "255.255.255.0");
    EXPECT_EQ(listTable(modules).substr(0, 3), "MAC");
}

TEST(ApplySummary, DoneOnlyWhenNoModuleFailedOrWasRefused)
{
    using O = moduleconfig::ConfigResult::Outcome;
    const auto outcomes = [](std::initializer_list<O> list) {
        std::vector<ModuleOutcome> out;
        for (O o : list) {
            ModuleOutcome m;
            m.result.outcome = o;
            out.push_back(m);
        }
        return out;
    };
    EXPECT_EQ(applyExitCode(outcomes({O::Changed, O::Unchanged, O::LeftOut})), 0);
    EXPECT_EQ(applyExitCode(outcomes({O::Planned})), 0);
    EXPECT_EQ(applyExitCode(outcomes({O::Changed, O::Refused})), 1);
    EXPECT_EQ(applyExitCode(outcomes({O::Changed, O::Failed})), 1);
    EXPECT_EQ(applyExitCode(outcomes({O::LeftOut})), 1); // nothing was configured
    EXPECT_EQ(applyExitCode({}), 1);
    const auto mixed = outcomes({O::Changed, O::Changed, O::Refused, O::LeftOut});
    EXPECT_EQ(applySummary(mixed, 1.25), "Summary: 2 changed, 0 unchanged, 1 refused, 0 failed, 1 left out by --type/--name in 1.2 s.\n");
    const QJsonObject report = QJsonDocument::fromJson(applyReport(mixed, 1.25, false)).object();
    EXPECT_EQ(report["exitCode"].toInt(), 1);
    EXPECT_EQ(report["changed"].toInt(), 2);
    EXPECT_EQ(report["modules"].toArray().size(), 4);
}

namespace {

ModuleOutcome outcome(const std::string& target, moduleconfig::ConfigResult::Outcome o, bool started = true)
{
    ModuleOutcome m;
    m.target = target;
    m.result.outcome = o;
    m.result.address = target;
    m.started = started;
    return m;
}

} // namespace

TEST(ApplySummary, AStoppedRunNamesEveryModuleChangedFailedOrNotStarted)
{
    using O = moduleconfig::ConfigResult::Outcome;
    ModuleOutcome failed = outcome("192.168.16.101", O::Failed);
    failed.result.reason = "no answer from the module within 5 s";
    ModuleOutcome cut = outcome("192.168.16.102", O::Running);
    cut.result.written = true;
    cut.result.reason = "ended at once by a second signal after values were written";
    ModuleOutcome waiting = outcome("192.168.16.103", O::Running, false);
    waiting.result.reason = "interrupted";
    const std::vector<ModuleOutcome> modules {outcome("192.168.16.100", O::Changed), failed, cut, waiting};

    EXPECT_STREQ(outcomeLabel(cut), "incomplete");
    EXPECT_STREQ(outcomeLabel(waiting), "not started");
    EXPECT_EQ(applySummary(modules, 2.0, RunStatus {RunEnd::Incomplete, "ended at once by a second signal"}),
        "?                  192.168.16.103   not started  interrupted\n"
        "Ended at once by a second signal: the modules running then are incomplete.\n"
        "Summary: 1 changed, 0 unchanged, 0 refused, 1 failed, 1 incomplete, 1 not started in 2.0 s.\n");
    EXPECT_EQ(applyExitCode(modules, RunEnd::Incomplete), 1);

    const QJsonObject report =
        QJsonDocument::fromJson(applyReport(modules, 2.0, false, {RunEnd::Halted, "2 modules failed"})).object();
    EXPECT_EQ(report["run"].toString(), "halted");
    EXPECT_EQ(report["reason"].toString(), "2 modules failed");
    EXPECT_EQ(report["notStarted"].toInt(), 1);
    EXPECT_EQ(report["incomplete"].toInt(), 1);
    EXPECT_EQ(report["failed"].toInt(), 1);
    EXPECT_EQ(report["exitCode"].toInt(), 1);
    const QJsonArray list = report["modules"].toArray();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[2].toObject()["outcome"].toString(), "incomplete");
    EXPECT_TRUE(list[2].toObject()["written"].toBool());
    EXPECT_EQ(list[3].toObject()["outcome"].toString(), "not started");
    EXPECT_EQ(list[3].toObject()["target"].toString(), "192.168.16.103");
}

TEST(ApplySummary, AnInterruptedRunExitsWithOneEvenWhenEveryModuleEndedChanged)
{
    using O = moduleconfig::ConfigResult::Outcome;
    const std::vector<ModuleOutcome> modules {outcome("192.168.16.100", O::Changed)};
    EXPECT_EQ(applyExitCode(modules, RunEnd::Completed), 0);
    EXPECT_EQ(applyExitCode(modules, RunEnd::Interrupted), 1);
    EXPECT_EQ(applyExitCode({}, RunEnd::Refused), 2);
    const QJsonObject none =
        QJsonDocument::fromJson(applyReport({}, 0.0, false, {RunEnd::Completed, "no module found"})).object();
    EXPECT_EQ(none["run"].toString(), "completed");
    EXPECT_EQ(none["reason"].toString(), "no module found");
    EXPECT_EQ(none["exitCode"].toInt(), 1);
}
