// ruvo-config's pure parts: the command line of each sub-command, the list's
// order and fields, and what the apply summary counts as done.
#include "configtool/applysummary.h"
#include "configtool/commandline.h"
#include "configtool/listing.h"
#include "configtool/readwindow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sstream>

using namespace ruvo;
using namespace ruvo::configtool;

namespace {

// Splits on whitespace alone and knows no quotes, so a test line cannot carry an argument with a
// space in it. An empty line gives an empty vector, which is how the "no command" case below is
// produced.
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
    // Each parse is followed by an ASSERT on its options because the lines after it dereference
    // them. A refused command line then ends the test with the parser's own error text instead of
    // reading options that are not there.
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
                                                "--per-module p.csv --parallel 100 --report r.json --dry-run "
                                                "--max-failed 3"));
    ASSERT_TRUE(apply.options) << apply.error;
    const ConfigOptions& o = *apply.options;
    EXPECT_EQ(o.settingsFile, "a.json");
    EXPECT_TRUE(o.targets.scan);
    // The number before the dot fills the upper 16 bits and the one after it the lower 16: 1.2
    // becomes 0x0001 and 0x0002, together 0x00010002.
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
    // Each pair is a command line and the start of the error it must give. Lines such as "apply
    // a.json b.json --scan" pin how positionals are read: after the settings file the next one is
    // taken as an address, so a second file is reported as a bad address.
    const std::pair<const char*, const char*> cases[] = {
        {"", "no command: give list, get, set or apply"},
        {"show 1.2.3.4", "unknown command show"},
        {"get", "get needs one module address"},
        {"get 1.2.3", "not an IPv4 address: 1.2.3"},
        {"get 1.2.3.4 --json", "unknown option --json for get"},
        {"list --save", "unknown option --save for list"},
        {"get 1.2.3.4 --allow-unreachable", "unknown option --allow-unreachable for get"},
        {"list -o x", "-o does not go with list"},
        {"list --adapter pc0", "--adapter: not a local IPv4 address: pc0"},
        {"get 1.2.3.4 --adapter 1.2.3.5", "--adapter does not go with get"},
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
        // rfind with position 0 can match only at the start, so this is a prefix test: the parser
        // may add text after the expected words, but not before them.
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
    // The name fills a 16-character field: 8 characters and 8 spaces of padding, which the listing
    // must strip.
    db.name = std::string("RUVO-100        ", 16);
    discovery::VRKCVarnokDevice box = db;
    box.macAddress = "02-52-0A-10-00-07";
    box.ipAddress = "10.16.0.7";
    box.typeText = "8.2";
    // The explicit length matters: without it the string would end at the NUL and the test would
    // lose its point. The 11 characters after the NUL stand for leftovers in the field, and the
    // listed name must stop at "Door".
    box.name = std::string("Door\0xxxxxxxxxxx", 16);
    // The devices go in with the higher MAC first, so the checks on modules[0] prove the sorting:
    // 02-52-0A comes before 02-52-C0. The mask map holds the address of db alone, which leaves box
    // without a mask.
    const auto modules = listedModules({db, box}, {{"192.168.16.100", "255.255.255.0"}});
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0].mac, "02-52-0A-10-00-07");
    EXPECT_EQ(modules[0].name, "Door");
    EXPECT_EQ(modules[0].mask, "?"); // it did not tell
    EXPECT_EQ(modules[1].name, "RUVO-100");
    const QJsonArray json = QJsonDocument::fromJson(listJson(modules)).array();
    ASSERT_EQ(json.size(), 2);
    const QJsonObject second = json[1].toObject();
    // QJsonObject hands out its keys sorted, so this checks which fields exist, not the order they
    // were written in. The inner parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(second.keys(), (QStringList {"firmware", "hardware", "ip", "mac", "mask", "name", "type"}));
    EXPECT_EQ(second["mask"].toString(), "255.255.255.0");
    EXPECT_EQ(listTable(modules).substr(0, 3), "MAC");
}

TEST(ApplySummary, DoneOnlyWhenNoModuleFailedOrWasRefused)
{
    using O = moduleconfig::ConfigResult::Outcome;
    // Builds modules that carry an outcome and nothing else, which is enough for the exit code and
    // the counts.
    const auto outcomes = [](std::initializer_list<O> list) {
        std::vector<ModuleOutcome> out;
        for (O o : list) {
            ModuleOutcome m;
            m.result.outcome = o;
            out.push_back(m);
        }
        return out;
    };
    // A module left out by a filter does not spoil a run in which others were changed or already
    // right. It does not count as done either, as the check with LeftOut alone shows.
    EXPECT_EQ(applyExitCode(outcomes({O::Changed, O::Unchanged, O::LeftOut})), 0);
    EXPECT_EQ(applyExitCode(outcomes({O::Planned})), 0);
    EXPECT_EQ(applyExitCode(outcomes({O::Changed, O::Refused})), 1);
    EXPECT_EQ(applyExitCode(outcomes({O::Changed, O::Failed})), 1);
    EXPECT_EQ(applyExitCode(outcomes({O::LeftOut})), 1); // nothing was configured
    EXPECT_EQ(applyExitCode({}), 1);
    const auto mixed = outcomes({O::Changed, O::Changed, O::Refused, O::LeftOut});
    // 1.25 is exact in binary, so rounding to one decimal is a tie, and the expected text takes
    // the even digit: 1.2, not 1.3. Changed, unchanged, refused and failed are printed even at
    // zero, while incomplete and not started are absent here because there are none.
    EXPECT_EQ(applySummary(mixed, 1.25), "Summary: 2 changed, 0 unchanged, 1 refused, 0 failed, 1 left out by --type/--name in 1.2 s.\n");
    const QJsonObject report = QJsonDocument::fromJson(applyReport(mixed, 1.25, false)).object();
    EXPECT_EQ(report["exitCode"].toInt(), 1);
    EXPECT_EQ(report["changed"].toInt(), 2);
    EXPECT_EQ(report["modules"].toArray().size(), 4);
}

TEST(ConfigList, FieldsNotToldShowAsUnreadAndAreNamed)
{
    std::vector<discovery::VRKCVarnokDevice> devices;
    // Fourteen modules are more than the ten addresses that one line of unread fields spells out,
    // so the "and 4 more" ending is exercised. Module i gets the address 10.16.0.(10 + i).
    for (int i = 0; i < 14; ++i) {
        discovery::VRKCVarnokDevice d;
        d.macAddress = "02-52-0A-10-00-" + std::to_string(10 + i);
        d.ipAddress = "10.16.0." + std::to_string(10 + i);
        d.typeText = "1.2";
        d.hwVersionText = "1.0";
        d.fwVersionText = "2.10";
        d.name = "RUVO";
        devices.push_back(d);
    }
    // Copying the field from a fresh device gives the value it has when nothing was received,
    // without the test fixing what that value is.
    devices[3].fwVersionText = discovery::VRKCVarnokDevice {}.fwVersionText; // its answer lacked the versions
    devices[3].hwVersionText = discovery::VRKCVarnokDevice {}.hwVersionText;
    std::map<std::string, std::string> masks;
    for (const auto& d : devices)
        masks[d.ipAddress] = "255.255.255.0";
    // With every mask known, the hardware and firmware versions of devices[3] are the only gaps.
    // There is one line per field, not per module, hence 2.
    EXPECT_EQ(unreadFieldLines(listedModules(devices, masks)).size(), 2u); // its two versions
    masks.clear(); // no module told its mask
    const auto modules = listedModules(devices, masks);
    EXPECT_EQ(modules[3].firmware, kUnread);
    EXPECT_EQ(modules[3].mask, kUnread);
    EXPECT_EQ(modules[4].firmware, "2.10");
    const std::vector<std::string> expected {
        "the mask of 14 modules could not be read (shown as ?): 10.16.0.10, 10.16.0.11, 10.16.0.12, 10.16.0.13, "
        "10.16.0.14, 10.16.0.15, 10.16.0.16, 10.16.0.17, 10.16.0.18, 10.16.0.19 and 4 more",
        "the hardware version of 1 module could not be read (shown as ?): 10.16.0.13",
        "the firmware version of 1 module could not be read (shown as ?): 10.16.0.13"};
    EXPECT_EQ(unreadFieldLines(modules), expected);
}

TEST(ReadWindow, KeepsAtMostTheWindowUnansweredAndSendsAgainUntilGivenUp)
{
    std::vector<std::string> addresses;
    for (int i = 0; i < 10; ++i)
        addresses.push_back("10.0.0." + std::to_string(i));
    addresses.push_back("10.0.0.3"); // a repeat is asked once
    // The limits are 4 addresses unanswered at once, 100 ms to wait for an answer, and 2 tries per
    // address. The times passed to due() are plain numbers, so the test needs no clock.
    ReadWindow w(addresses, {4, 100, 2});
    EXPECT_EQ(w.due(0), (std::vector<std::string> {"10.0.0.0", "10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    EXPECT_TRUE(w.due(50).empty()); // the window is full
    EXPECT_TRUE(w.answered("10.0.0.1"));
    EXPECT_FALSE(w.answered("10.0.0.1")); // a repeat answer
    EXPECT_FALSE(w.answered("10.9.9.9")); // a stranger
    // The one answer freed one place, so one new address goes out. It was sent at 60 and runs out
    // at 160, later than the other three, which were sent at 0 and run out at 100.
    EXPECT_EQ(w.due(60), (std::vector<std::string> {"10.0.0.4"}));
    EXPECT_EQ(w.nextDueMs(), 100);
    // The first three ran out: sent again (their second and last try).
    EXPECT_EQ(w.due(100), (std::vector<std::string> {"10.0.0.0", "10.0.0.2", "10.0.0.3"}));
    // Sending again reuses the place an address already holds: .0, .2, .3 and .4 are still the
    // four unanswered ones.
    EXPECT_EQ(w.inFlight(), 4u);
    for (const char* a : {"10.0.0.0", "10.0.0.2", "10.0.0.4"})
        EXPECT_TRUE(w.answered(a));
    // Three answers free three places, while .3 keeps the fourth until its second try runs out at
    // 200.
    EXPECT_EQ(w.due(120), (std::vector<std::string> {"10.0.0.5", "10.0.0.6", "10.0.0.7"}));
    // 10.0.0.3 never answers: given up after its second try, its place goes to the next.
    EXPECT_EQ(w.due(200), (std::vector<std::string> {"10.0.0.8"}));
    // An answer that comes after the address was given up no longer counts.
    EXPECT_FALSE(w.answered("10.0.0.3"));
    for (const char* a : {"10.0.0.5", "10.0.0.6", "10.0.0.7", "10.0.0.8"})
        EXPECT_TRUE(w.answered(a));
    // Nothing is unanswered now, but .9 has not been sent yet, so the window is not finished. The
    // next due() returns .9 alone, which also shows that the repeated .3 was not queued a second
    // time.
    EXPECT_FALSE(w.finished());
    EXPECT_EQ(w.due(210), (std::vector<std::string> {"10.0.0.9"}));
    EXPECT_TRUE(w.answered("10.0.0.9"));
    EXPECT_TRUE(w.finished());
    // With nothing left to wait for there is no next time, and -1 says so.
    EXPECT_EQ(w.nextDueMs(), -1);
    EXPECT_TRUE(ReadWindow({}).finished());
    // The window follows the receive buffer the system granted.
    EXPECT_EQ(windowForBuffer(65536), 32u);
    // The window has a floor and a ceiling: no buffer at all still gives 16, and a buffer 6.5
    // times the size of 65536 gives 64, just twice its window.
    EXPECT_EQ(windowForBuffer(0), 16u);
    EXPECT_EQ(windowForBuffer(425984), 64u);
}

TEST(ApplySummary, PerModuleRowsThatMatchNoModuleAreNamedAndFailTheRun)
{
    // Rows are counted with the header as row 1, so Pump is row 2, Typo row 3 and Fan row 4. That
    // is why the unmatched row is reported as 3.
    const auto table = moduleconfig::parsePerModuleTable(
        "mac,name\n02-52-C0-A8-10-64,Pump\n02-52-C0-A8-10-99,Typo\n02-52-C0-A8-10-66,Fan\n");
    ASSERT_TRUE(table.ok()) << table.error;
    std::vector<ModuleOutcome> modules(3);
    modules[0].target = "192.168.16.100";
    modules[0].result.outcome = moduleconfig::ConfigResult::Outcome::Changed;
    modules[0].result.identified = true;
    modules[0].result.identity.mac = {0x02, 0x52, 0xC0, 0xA8, 0x10, 0x64};
    // Copies the target and the identified flag too; the MAC and the outcome are then replaced.
    modules[1] = modules[0];
    modules[1].result.identity.mac = {0x02, 0x52, 0xC0, 0xA8, 0x10, 0x66};
    modules[1].result.outcome = moduleconfig::ConfigResult::Outcome::LeftOut; // matched, then left out
    modules[2].result.outcome = moduleconfig::ConfigResult::Outcome::Unchanged;
    modules[2].result.identified = true;
    modules[2].result.identity.mac = {0x02, 0x52, 0xC0, 0xA8, 0x10, 0x65}; // not in the table: its own settings only
    const auto unmatched = unmatchedRows(table, modules);
    EXPECT_EQ(unmatched, (std::vector<UnmatchedRow> {{3, "02-52-C0-A8-10-99"}}));
    // The same modules give 0 without the unmatched rows and 1 with them, so the row alone fails
    // the run, although no module failed or was refused.
    EXPECT_EQ(applyExitCode(modules), 0);
    EXPECT_EQ(applyExitCode(modules, RunEnd::Completed, unmatched), 1);
    EXPECT_EQ(applySummary(modules, 1.0, {}, unmatched),
        "Summary: 1 changed, 1 unchanged, 0 refused, 0 failed, 1 left out by --type/--name, 1 per-module row matched "
        "no module in 1.0 s.\n"
        "  row 3 of the per-module table: no module reached has the MAC address 02-52-C0-A8-10-99\n");
    const QJsonObject report = QJsonDocument::fromJson(applyReport(modules, 1.0, false, {}, unmatched)).object();
    EXPECT_EQ(report["exitCode"].toInt(), 1);
    const QJsonArray rows = report["unmatchedRows"].toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["row"].toInt(), 3);
    EXPECT_EQ(rows[0].toObject()["mac"].toString(), "02-52-C0-A8-10-99");
}

namespace {

// Running with started false stands for a module whose turn never came, and Running with started
// true for one that was cut off.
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
    // Found by the discovery but never read: named by the MAC the discovery saw.
    ModuleOutcome known = outcome("192.168.16.104", O::Running, false);
    known.result.reason = "interrupted";
    known.discoveredMac = "02-52-C0-A8-10-68";
    const std::vector<ModuleOutcome> modules {outcome("192.168.16.100", O::Changed), failed, cut, waiting, known};

    // The outcome is Running in both modules, and the started flag alone decides between the two
    // labels. The label is a C string, so STREQ compares the text where EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(outcomeLabel(cut), "incomplete");
    EXPECT_STREQ(outcomeLabel(waiting), "not started");
    // Only the modules not started get a line of their own here; the failed and the incomplete one
    // show up in the counts. A module without any known MAC is printed with ? in that column.
    EXPECT_EQ(applySummary(modules, 2.0, RunStatus {RunEnd::Incomplete, "ended at once by a second signal"}),
        "?                  192.168.16.103   not started  interrupted\n"
        "02-52-C0-A8-10-68  192.168.16.104   not started  interrupted\n"
        "Ended at once by a second signal: the modules running then are incomplete.\n"
        "Summary: 1 changed, 0 unchanged, 0 refused, 1 failed, 1 incomplete, 2 not started in 2.0 s.\n");
    EXPECT_EQ(applyExitCode(modules, RunEnd::Incomplete), 1);

    // The same modules are reported under a different end: the run's state and reason come from
    // the status passed in, while the counts come from the modules.
    const QJsonObject report =
        QJsonDocument::fromJson(applyReport(modules, 2.0, false, {RunEnd::Halted, "2 modules failed"})).object();
    EXPECT_EQ(report["run"].toString(), "halted");
    EXPECT_EQ(report["reason"].toString(), "2 modules failed");
    EXPECT_EQ(report["notStarted"].toInt(), 2);
    EXPECT_EQ(report["incomplete"].toInt(), 1);
    EXPECT_EQ(report["failed"].toInt(), 1);
    EXPECT_EQ(report["exitCode"].toInt(), 1);
    const QJsonArray list = report["modules"].toArray();
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[2].toObject()["outcome"].toString(), "incomplete");
    // Tells the reader of the report that the incomplete module was already partly written, which
    // the outcome alone does not say.
    EXPECT_TRUE(list[2].toObject()["written"].toBool());
    EXPECT_EQ(list[3].toObject()["outcome"].toString(), "not started");
    EXPECT_EQ(list[3].toObject()["target"].toString(), "192.168.16.103");
    EXPECT_EQ(list[4].toObject()["mac"].toString(), "02-52-C0-A8-10-68");
}

// A module cut short by a second signal is recorded as it was left: a save sent
// to a module already as the file says wrote no value, but it was not "nothing".
TEST(ApplySummary, ASecondSignalSaysHowFarTheModuleGot)
{
    // All four combinations of the two flags. Written values outrank a save that was sent, so the
    // last two rows share one reason.
    const struct {
        bool written;
        bool saveSent;
        const char* reason;
    } cases[] = {
        {false, false, "ended at once by a second signal before anything was written"},
        {false, true, "ended at once by a second signal while the module saved its settings"},
        {true, false, "ended at once by a second signal after values were written"},
        {true, true, "ended at once by a second signal after values were written"},
    };
    for (const auto& c : cases) {
        moduleconfig::ConfigResult r;
        r.written = c.written;
        r.saveSent = c.saveSent;
        EXPECT_EQ(secondSignalReason(r), c.reason);
    }
}

TEST(ApplySummary, AnInterruptedRunExitsWithOneEvenWhenEveryModuleEndedChanged)
{
    using O = moduleconfig::ConfigResult::Outcome;
    const std::vector<ModuleOutcome> modules {outcome("192.168.16.100", O::Changed)};
    // One changed module is a success when the run completed and a failure when it was
    // interrupted, so the end of the run is judged apart from the outcomes.
    EXPECT_EQ(applyExitCode(modules, RunEnd::Completed), 0);
    EXPECT_EQ(applyExitCode(modules, RunEnd::Interrupted), 1);
    // A refused run has its own code, 2, to tell it from the 1 that an empty module list gives
    // after a completed run.
    EXPECT_EQ(applyExitCode({}, RunEnd::Refused), 2);
    // A run can be "completed" and still exit with 1: no module was found, so none was configured,
    // and the reason is what explains it in the report.
    const QJsonObject none =
        QJsonDocument::fromJson(applyReport({}, 0.0, false, {RunEnd::Completed, "no module found"})).object();
    EXPECT_EQ(none["run"].toString(), "completed");
    EXPECT_EQ(none["reason"].toString(), "no module found");
    EXPECT_EQ(none["exitCode"].toInt(), 1);
}
