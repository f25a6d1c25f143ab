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
    EXPECT_FALSE(set.options->allowUnreachable);
    EXPECT_TRUE(parseConfigOptions(words("set 192.168.16.100 a.json --allow-unreachable")).options->allowUnreachable);
    EXPECT_TRUE(parseConfigOptions(words("apply a.json --scan --allow-unreachable")).options->allowUnreachable);

    const auto apply = parseConfigOptions(words("apply --scan a.json --type 1.2 --name Hall* 10.16.0.7 --targets t.txt "
                                                "--per-module p.csv --parallel 100 --report r.json --dry-run"));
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
        {"get 1.2.3.4 --allow-unreachable", "unknown option --allow-unreachable for get"},
        {"list -o x", "-o does not go with list"},
        {"set 1.2.3.4", "set needs a module address and a settings file"},
        {"set 1.2.3.4 a.json --dry-run --save", "--dry-run writes nothing, so it cannot --save"},
        {"apply a.json", "no target: give addresses, --targets FILE or --scan"},
        {"apply a.json --adapter 1.2.3.4 1.2.3.5", "--adapter only goes with --scan"},
        {"apply a.json --scan --parallel 0", "--parallel: expected 1 to 1000, not 0"},
        {"apply a.json --scan --type DB", "--type: expected T.S (1.2) or 0xTTTTSSSS, not DB"},
        {"apply a.json b.json --scan", "not an IPv4 address: b.json"},
        {"apply --scan", "apply needs a settings file"},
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
