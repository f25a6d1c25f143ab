// ruvo-config against virtual modules in the lab: the list of several types,
// get / edit / set with an independent read, a set that keeps what the file does
// not name (and fails when the module changes it), an address change, apply to ten
// modules with a per-module table, apply to twenty stopped by signals and by
// its error budget, and a file out of range that sends nothing.
// The independent reads are plain UDP variable reads from the computer's
// namespace, outside the tool's own code.
#include "labfixture.h"

#include "protocol/frame.h"
#include "protocol/reassembler.h"
#include "protocol/requests.h"
#include "protocol/variable_decoder.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

using namespace ruvo;

namespace {

namespace fs = std::filesystem;

using lab::countOf;
using lab::readText;

// Every value a settings variable read over UDP brings, by id; empty when nothing answered.
std::map<std::uint8_t, protocol::VariableValue> udpRead(const std::string& ip, protocol::Model model)
{
    static const std::array<std::uint8_t, 13> ids {0x00, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x20, 0x21, 0x27, 0x28,
        0x29, 0x2A};
    const ByteBuffer request = *protocol::buildReadRequest(ids);
    std::map<std::uint8_t, protocol::VariableValue> out;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(7010);
    ::inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
    // UDP may lose the request or the answer, hence up to three attempts of one second each. The
    // socket is kept, so an answer that is late for one attempt is picked up by the next. An
    // address where nobody answers costs about three seconds and gives an empty map.
    for (int attempt = 0; attempt < 3 && out.empty(); ++attempt) {
        ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        pollfd watch {fd, POLLIN, 0};
        if (::poll(&watch, 1, 1000) <= 0)
            continue;
        ByteBuffer buffer(4096);
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            continue;
        const auto frame = protocol::parseFrame(ByteView(buffer.data(), static_cast<std::size_t>(n)));
        if (!frame)
            continue;
        // The values are decoded for the given model, so the caller has to pass the one that
        // belongs to the module at this address.
        for (const auto& item : protocol::decodeVariables(frame->data, model).items)
            out[item.id] = item.value;
    }
    ::close(fd);
    return out;
}

// Throws when the map has no name, so a test that may get no answer checks for an empty map first.
// The blanks that pad the name on the wire are removed.
std::string nameOf(const std::map<std::uint8_t, protocol::VariableValue>& values)
{
    std::string name = std::get<protocol::DeviceName>(values.at(0x15)).text();
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

// Like nameOf(), this throws on an empty map, so a silent module cannot pass for one with time-out
// 0.
int timeoutOf(const std::map<std::uint8_t, protocol::VariableValue>& values)
{
    return std::get<protocol::TcpTimeout>(values.at(0x14)).seconds;
}

// Text that does not parse gives an empty object, whose missing fields read as 0 or an empty
// string. Checks for other values therefore fail without a separate parse check.
QJsonObject jsonObject(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

class ConfigLab : public lab::LabFixture {
protected:
    void SetUp() override
    {
        LabFixture::SetUp();
        // A skip in the base SetUp() only returns from that function, so the state is checked
        // before any folder is made.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The process id keeps the folders of test programs running at the same time apart.
        dir_ = fs::temp_directory_path() / ("ruvo-config-lab-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "home");
    }
    void TearDown() override
    {
        // read() leaves the thread in the computer's namespace, so it comes out before the base
        // class ends the lab.
        leavePcNamespace();
        // With an error code, remove_all reports a failure there instead of throwing out of
        // TearDown().
        std::error_code ec;
        fs::remove_all(dir_, ec);
        LabFixture::TearDown();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void writeText(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

    // The tool in the computer's namespace, with its error log in a home of its own.
    lab::CommandResult config(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv {"env", "HOME=" + path("home"), RUVO_CONFIG_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        return runInPc(argv);
    }
    // Reads from the computer's namespace; the test thread goes in and stays.
    std::map<std::uint8_t, protocol::VariableValue> read(const std::string& ip, protocol::Model model = protocol::Model::DB)
    {
        EXPECT_TRUE(enterPcNamespace());
        return udpRead(ip, model);
    }

    fs::path dir_;
};

TEST_F(ConfigLab, ListsModulesOfSeveralTypesAsJson)
{
    writeText("modules.ini", "[module]\nip = 192.168.16.101\ntype = db-reduced\nname = Hall2\n"
                             "[module]\nip = 10.16.0.7\ntype = box\nmask = 255.255.0.0\nhw = none\nfw = 3.1\n");
    ASSERT_TRUE(startModule({"--config", path("modules.ini"), "--ip", "192.168.16.100"})) << moduleLog();
    const auto r = config({"list", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(r.output)).array();
    ASSERT_EQ(list.size(), 3) << r.output;
    // In MAC address order, as the scan dialog sorts.
    EXPECT_EQ(list[0].toObject()["mac"].toString(), "02-52-0A-10-00-07");
    EXPECT_EQ(list[1].toObject()["mac"].toString(), "02-52-C0-A8-10-64");
    EXPECT_EQ(list[2].toObject()["mac"].toString(), "02-52-C0-A8-10-65");
    const QJsonObject box = list[0].toObject();
    EXPECT_EQ(box["ip"].toString(), "10.16.0.7");
    EXPECT_EQ(box["mask"].toString(), "255.255.0.0");
    EXPECT_EQ(box["type"].toString(), "8.2");
    EXPECT_EQ(box["hardware"].toString(), "-.-");
    EXPECT_EQ(box["firmware"].toString(), "3.1");
    EXPECT_EQ(list[1].toObject()["type"].toString(), "1.2");
    EXPECT_EQ(list[1].toObject()["name"].toString(), "RUVO-100");
    EXPECT_EQ(list[2].toObject()["type"].toString(), "1.0");
    EXPECT_EQ(list[2].toObject()["name"].toString(), "Hall2");
    EXPECT_EQ(list[2].toObject()["mask"].toString(), "255.255.255.0");

    const auto table = config({"list"});
    EXPECT_EQ(table.exitCode, 0) << table.output;
    // The spaces belong to the check: they fix the column widths of the table. The name was not
    // set in the file; RUVO-7 comes from the last byte of the address.
    EXPECT_NE(table.output.find("02-52-0A-10-00-07  10.16.0.7        255.255.0.0      8.2    -.-       3.1       RUVO-7"),
        std::string::npos)
        << table.output;
}

TEST_F(ConfigLab, GetEditSetChangesOnlyWhatWasEdited)
{
    ASSERT_TRUE(startModule({"--ip", "192.168.16.100", "--ip", "10.16.0.7", "--type", "box"})) << moduleLog();
    for (const auto& [ip, model] : std::vector<std::pair<std::string, protocol::Model>> {
             {"192.168.16.100", protocol::Model::DB}, {"10.16.0.7", protocol::Model::BOX}}) {
        const std::string file = path("module-" + ip + ".json");
        const auto got = config({"get", ip, "-o", file});
        ASSERT_EQ(got.exitCode, 0) << got.output;
        const auto before = read(ip, model);
        ASSERT_FALSE(before.empty());
        std::string text = readText(file);
        // The search text includes the quotes and the space after the colon, so it depends on how
        // get lays out the file.
        const std::string oldName = "\"name\": \"" + nameOf(before) + "\"";
        // replace() throws when find() has found nothing, so the name is checked first and the
        // file is printed on failure.
        ASSERT_NE(text.find(oldName), std::string::npos) << text;
        text.replace(text.find(oldName), oldName.size(), "\"name\": \"Hall1-Pump\"");
        // 15 is the length of the text "tcpTimeout": 0 with its quotes, colon and space. The
        // modules start with time-out 0, which this line relies on.
        text.replace(text.find("\"tcpTimeout\": 0"), 15, "\"tcpTimeout\": 120");
        writeText("edited.json", text);

        const auto set = config({"set", ip, path("edited.json")});
        EXPECT_EQ(set.exitCode, 0) << set.output;
        EXPECT_NE(set.output.find("  name: \"" + nameOf(before) + "\" -> \"Hall1-Pump\""), std::string::npos) << set.output;
        EXPECT_NE(set.output.find("  tcpTimeout: 0 -> 120"), std::string::npos) << set.output;
        EXPECT_NE(set.output.find("changed    2 differences"), std::string::npos) << set.output;

        // The expected state is the first reading with just the two edited values replaced.
        // Comparing the whole maps shows that no other variable that was read has changed.
        auto expected = before;
        expected[0x14] = protocol::TcpTimeout {120};
        protocol::DeviceName name;
        // The module holds its name padded with blanks to the full length, so the rest of the
        // array has to be blanks for the comparison to hold. "Hall1-Pump" fills the first 10
        // places.
        name.bytes.fill(' ');
        std::copy_n("Hall1-Pump", 10, name.bytes.begin());
        expected[0x15] = name;
        EXPECT_EQ(read(ip, model), expected) << ip;

        // The same file again finds nothing to do.
        const auto again = config({"set", ip, path("edited.json")});
        EXPECT_EQ(again.exitCode, 0) << again.output;
        EXPECT_NE(again.output.find("unchanged  already as the file says"), std::string::npos) << again.output;
    }
}

// One request sets the baud rate and the flow control together: a file that names
// only the baud rate keeps the module's flow control, and a module whose write
// loses it all the same fails the run, naming the setting.
TEST_F(ConfigLab, ASetKeepsWhatTheFileDoesNotNameAndFailsWhenTheModuleChangesIt)
{
    // In the settings byte 0x80 is the flow control and the low digit the baud rate: 0x85 is
    // 115200 bit/s with flow control on. The fault belongs to the second module; the first must
    // behave normally.
    ASSERT_TRUE(startModule({"--uart-settings", "0x85", "--ip", "192.168.16.100", "--ip", "192.168.16.101", "--fault",
        "flowoff"}))
        << moduleLog();
    writeText("baud.json", R"({"settings": {"baudRate": 38400}})");
    // Without an answer this gives 0, which matches neither of the values expected below.
    const auto uartOf = [&](const std::string& ip) {
        const auto values = read(ip);
        return values.count(0x16) ? std::get<protocol::UartSettingsByte>(values.at(0x16)).value : 0;
    };

    const auto kept = config({"set", "192.168.16.100", path("baud.json")});
    EXPECT_EQ(kept.exitCode, 0) << kept.output;
    EXPECT_NE(kept.output.find("  baudRate: 115200 -> 38400"), std::string::npos) << kept.output;
    // The listed differences cover only what the file names, so the flow control that was carried
    // over must not appear there.
    EXPECT_EQ(kept.output.find("flowControl"), std::string::npos) << kept.output;
    EXPECT_EQ(uartOf("192.168.16.100"), 0x83); // 38400 bit/s, flow control still on

    const auto lost = config({"set", "192.168.16.101", path("baud.json")});
    // Exit code 1 stands for a run that did write but did not end as wanted; files refused before
    // anything is sent give 2.
    EXPECT_EQ(lost.exitCode, 1) << lost.output;
    EXPECT_NE(lost.output.find("not confirmed by the read-back: flowControl is false, not true (the file does not name "
                               "it)"),
        std::string::npos)
        << lost.output;
    // The new baud rate did arrive (3 in the low digit); only the 0x80 of the flow control is
    // lost. So the failure comes from the read-back and not from a write that never happened.
    EXPECT_EQ(uartOf("192.168.16.101"), 0x03);
}

TEST_F(ConfigLab, AddressChangeFindsTheModuleAtItsNewAddress)
{
    ASSERT_TRUE(startModule({"--ip", "192.168.16.100"})) << moduleLog();
    writeText("move.json", R"({"settings": {"ip": "192.168.16.150", "mask": "255.255.255.0"}})");
    const auto set = config({"set", "192.168.16.100", path("move.json"), "--save"});
    EXPECT_EQ(set.exitCode, 0) << set.output << moduleLog();
    EXPECT_NE(set.output.find("Found at 192.168.16.150."), std::string::npos) << set.output;
    EXPECT_NE(set.output.find("now at 192.168.16.150, saved"), std::string::npos) << set.output;
    const auto moved = read("192.168.16.150");
    ASSERT_FALSE(moved.empty()) << moduleLog();
    // The MAC address still ends in 0x64, that is 100, from the starting address. This proves that
    // the module found at .150 is the one that was at .100.
    EXPECT_EQ(std::get<protocol::MacAddress>(moved.at(0x11)).bytes,
        (std::array<std::uint8_t, 6> {0x02, 0x52, 0xC0, 0xA8, 0x10, 0x64}));
    // No answer at the old address rules out that a second module took .150 while the first
    // stayed. The read uses up its three attempts here.
    EXPECT_TRUE(read("192.168.16.100").empty());
    // The save has to happen once although the address changed in between; the module's own log is
    // the witness.
    EXPECT_EQ(countOf(moduleLog(), "user settings saved"), 1) << moduleLog();
}

TEST_F(ConfigLab, ApplyToTenModulesWithOwnNamesAndAddresses)
{
    // Nine DB modules from .100 and a BOX module among them.
    writeText("modules.ini", "[module]\nip = 192.168.16.109\ntype = box\n");
    // Nine modules take .100 to .108 and the file adds .109, which makes the ten that the scan has
    // to find.
    ASSERT_TRUE(startModule({"--config", path("modules.ini"), "--count", "9", "--base-ip", "192.168.16.100"}))
        << moduleLog();
    // The file is taken from a DB module and carries that type, which is why the BOX module is
    // refused later on.
    ASSERT_EQ(config({"get", "192.168.16.100", "-o", path("base.json")}).exitCode, 0);
    std::string text = readText(path("base.json"));
    text.replace(text.find("\"tcpTimeout\": 0"), 15, "\"tcpTimeout\": 90");
    writeText("plant.json", text);
    std::string csv = "mac,name,ip\n";
    // For i = 0 the row is 02-52-C0-A8-10-64,Line-0,192.168.16.150. For i = 3 it ends in a comma,
    // and the empty cell means that the address stays. The last row, 100 + 9 = 0x6D, belongs to
    // the BOX module.
    for (int i = 0; i < 10; ++i) {
        char mac[32];
        std::snprintf(mac, sizeof mac, "02-52-C0-A8-10-%02X", 100 + i);
        // Three modules move to .150 and up; the others keep their address.
        csv += std::string(mac) + ",Line-" + std::to_string(i) + "," + (i < 3 ? "192.168.16." + std::to_string(150 + i) : "")
            + "\n";
    }
    writeText("modules.csv", csv);

    const auto r = config({"apply", path("plant.json"), "--scan", "--per-module", path("modules.csv"), "--parallel", "10",
        "--report", path("report.json")});
    // A module of the wrong type is left out while the others go on, so the run ends with 1 and
    // nine changes.
    EXPECT_EQ(r.exitCode, 1) << r.output; // the BOX module is refused
    EXPECT_NE(r.output.find("Discovery found 10 module(s)."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("the name and ip of"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Summary: 9 changed, 0 unchanged, 1 refused, 0 failed"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("02-52-C0-A8-10-6D  192.168.16.109   refused    type mismatch: the settings are for type 1.2 "
                            "modules, this one is 8.2"),
        std::string::npos)
        << r.output;
    const QJsonObject report = jsonObject(readText(path("report.json")));
    EXPECT_EQ(report["changed"].toInt(), 9);
    EXPECT_EQ(report["refused"].toInt(), 1);
    EXPECT_EQ(report["exitCode"].toInt(), 1);
    for (const auto& m : report["modules"].toArray()) {
        const QJsonObject module = m.toObject();
        // The module is looked up by its MAC address because the run changes its name and its
        // address. "target" stays the address at which it was first reached.
        if (module["mac"].toString() == "02-52-C0-A8-10-64") {
            EXPECT_EQ(module["name"].toString(), "Line-0"); // the name it has now
            EXPECT_EQ(module["address"].toString(), "192.168.16.150");
            EXPECT_EQ(module["target"].toString(), "192.168.16.100");
        }
    }

    for (int i = 0; i < 9; ++i) {
        // The first three are read at .150 to .152, the others at .103 to .108. The BOX module at
        // .109 is checked on its own below.
        const std::string ip = "192.168.16." + std::to_string(i < 3 ? 150 + i : 100 + i);
        const auto values = read(ip);
        ASSERT_FALSE(values.empty()) << ip;
        EXPECT_EQ(nameOf(values), "Line-" + std::to_string(i)) << ip;
        EXPECT_EQ(timeoutOf(values), 90) << ip;
    }
    // The refused module must still have its starting values, although the per-module table holds
    // the name Line-9 for it.
    const auto box = read("192.168.16.109", protocol::Model::BOX);
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(timeoutOf(box), 0);
    EXPECT_EQ(nameOf(box), "RUVO-109");
}

// Twenty modules whose answers come 150 ms late (about 0.8 s each), four at a
// time: SIGTERM, SIGINT while SIGINT was ignored at start, and two SIGTERMs
// stop the run; the report, written over an earlier one, names every module
// changed, failed, incomplete or not started. A set stopped by one signal
// finishes its module, by two ends at once. Then two silent modules first
// in line halt a run with --max-failed 0 when their answers do not come (5 s).
TEST_F(ConfigLab, StoppedApplyReportsEveryModule)
{
    std::string ini;
    for (int last = 200; last < 202; ++last)
        ini += "[module]\nip = 192.168.16." + std::to_string(last) + "\nfault = silent\n";
    writeText("modules.ini", ini);
    // The delay makes a run of twenty modules long enough for a signal to land in the middle. The
    // two silent modules from the file are not among these twenty and serve only the last part.
    ASSERT_TRUE(startModule({"--fault", "late=150", "--count", "20", "--base-ip", "192.168.16.100", "--config",
        path("modules.ini")}))
        << moduleLog();
    std::vector<std::string> twenty;
    for (int last = 100; last < 120; ++last)
        twenty.push_back("192.168.16." + std::to_string(last));
    const auto applyCommand = [&](const std::string& file, const std::vector<std::string>& targets,
                                  std::vector<std::string> options) {
        std::vector<std::string> argv {"env", "HOME=" + path("home"), RUVO_CONFIG_BIN, "apply", path(file)};
        argv.insert(argv.end(), targets.begin(), targets.end());
        argv.insert(argv.end(), options.begin(), options.end());
        return argv;
    };
    // Each row gives the signals to send, whether SIGINT is ignored when the tool starts, and the
    // word expected in the report's "run" field.
    const struct {
        const char* name;
        std::vector<int> sent;
        bool sigintIgnored;
        const char* run;
    } stops[] = {
        {"SIGTERM", {SIGTERM}, false, "interrupted"},
        {"SIGINT ignored at start", {SIGINT}, true, "interrupted"},
        {"SIGTERM twice", {SIGTERM, SIGTERM}, false, "incomplete"},
    };
    int round = 0;
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.name);
        // Each round changes the time-out again: 60, 120, 60.
        const std::string timeout = ++round % 2 ? "60" : "120";
        writeText("t.json", "{\"settings\": {\"tcpTimeout\": " + timeout + "}}");
        // The earlier report claims full success. If the tool left it in place when stopped, the
        // checks on run, exit code and module count below would fail.
        writeText("report.json", "{\"exitCode\": 0, \"changed\": 20, \"modules\": []}");
        const std::string outFile = path("apply" + std::to_string(round) + ".out");
        const pid_t pid = lab_.startInPc(applyCommand("t.json", twenty, {"--parallel", "4", "--report",
                                             path("report.json")}),
            outFile, stop.sigintIgnored);
        // Waiting for the first finished module makes sure that there is a changed one to report,
        // while with four at a time most of the twenty have not started yet. The spaces around the
        // word match a module's line and not the summary.
        ASSERT_TRUE(lab::waitForText(outFile, "  changed  ", std::chrono::seconds(20))) << readText(outFile);
        for (int signal : stop.sent) {
            ::kill(pid, signal);
            // Two signals of one kind sent at once may be taken as one.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(lab::waitExit(pid), 1);
        const std::string out = readText(outFile);
        const QJsonObject report = jsonObject(readText(path("report.json")));
        EXPECT_EQ(report["run"].toString(), stop.run) << out;
        EXPECT_EQ(report["exitCode"].toInt(), 1);
        const QJsonArray modules = report["modules"].toArray();
        // Every target has to be listed, also those that were never started; an interrupted run
        // must not shorten the list.
        ASSERT_EQ(modules.size(), 20) << out;
        std::map<std::string, int> outcomes;
        for (const auto& m : modules) {
            const QJsonObject module = m.toObject();
            const std::string outcome = module["outcome"].toString().toStdString();
            // Counted before the check below, so a count of 1 there marks the first module with
            // this outcome.
            ++outcomes[outcome];
            const std::string target = module["target"].toString().toStdString();
            EXPECT_TRUE(outcome == "changed" || outcome == "not started" || outcome == "incomplete") << target << " "
                                                                                                       << outcome;
            // An independent read of the first module of each outcome (each read costs 150 ms here).
            if (outcomes[outcome] == 1 && (outcome == "changed" || outcome == "not started")) {
                // Two truth values are compared: a changed module must have the new time-out, and
                // one that was not started must not have it. Incomplete modules are not read,
                // because their write may or may not have gone through.
                EXPECT_EQ(std::to_string(timeoutOf(read(target))) == timeout, outcome == "changed") << target;
            }
        }
        // operator[] gives 0 for an outcome that did not occur, so a missing one fails the check
        // instead of throwing.
        EXPECT_GT(outcomes["changed"], 0) << out;
        EXPECT_GT(outcomes["not started"], 0) << out;
        EXPECT_EQ(report["notStarted"].toInt(), outcomes["not started"]);
        // Has to hold in both directions: one signal leaves no module incomplete, two leave at
        // least one.
        EXPECT_EQ(outcomes["incomplete"] > 0, std::string(stop.run) == "incomplete") << out;
        EXPECT_NE(out.find("not started  interrupted"), std::string::npos) << out;
        EXPECT_NE(out.find("Summary: "), std::string::npos) << out;
    }

    // set: the first signal lets the module's change go to its end, a second ends it at once.
    const struct {
        const char* name;
        int signalCount;
        int timeout;
        const char* said;
    } sets[] = {
        {"set, SIGTERM", 1, 150, "interrupted by a signal; the module's change above went to its end first"},
        {"set, SIGTERM twice", 2, 160, "192.168.16.100: ended at once by a second signal"},
    };
    for (const auto& set : sets) {
        SCOPED_TRACE(set.name);
        writeText("t.json", "{\"settings\": {\"tcpTimeout\": " + std::to_string(set.timeout) + "}}");
        const std::string outFile = path(std::string("set") + std::to_string(set.signalCount) + ".out");
        const pid_t pid = lab_.startInPc({"env", "HOME=" + path("home"), RUVO_CONFIG_BIN, "set", "192.168.16.100",
                                             path("t.json")},
            outFile, false);
        // The difference is printed once the module is read, before anything is written.
        ASSERT_TRUE(lab::waitForText(outFile, "tcpTimeout: ", std::chrono::seconds(20))) << readText(outFile);
        for (int i = 0; i < set.signalCount; ++i) {
            ::kill(pid, SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(lab::waitExit(pid), 1);
        const std::string out = readText(outFile);
        EXPECT_NE(out.find(set.said), std::string::npos) << out;
        EXPECT_NE(out.find("192.168.16.100"), std::string::npos) << out;
        // After two signals it is open how far the write came, so the value is checked only when
        // the module's change was allowed to finish.
        if (set.signalCount == 1) {
            EXPECT_EQ(timeoutOf(read("192.168.16.100")), set.timeout) << out;
        }
    }

    // --max-failed 0: the two silent modules first in line fail, nothing after them starts.
    writeText("t.json", "{\"settings\": {\"tcpTimeout\": 200}}");
    // Both silent modules are running at once, since --parallel is 2. The first failure already
    // exceeds the limit of 0 and halts the run; the second was under way and fails as well. That
    // gives 2 failed and 4 not started out of 6, while the message names the 1 failure that caused
    // the halt.
    const auto halted = runInPc(applyCommand("t.json", {"192.168.16.200", "192.168.16.201", "192.168.16.100",
        "192.168.16.101", "192.168.16.102", "192.168.16.103"}, {"--parallel", "2", "--max-failed", "0", "--report",
        path("halted.json")}));
    EXPECT_EQ(halted.exitCode, 1) << halted.output;
    EXPECT_NE(halted.output.find("Halted: 1 module failed, more than --max-failed 0 allows; no module started after "
                                 "that."),
        std::string::npos)
        << halted.output;
    const QJsonObject report = jsonObject(readText(path("halted.json")));
    EXPECT_EQ(report["run"].toString(), "halted");
    EXPECT_EQ(report["failed"].toInt(), 2) << "the other one running finished, and failed as well";
    EXPECT_EQ(report["notStarted"].toInt(), 4);
    // The report says that this module was not started; reading it confirms that 200 was never
    // written.
    EXPECT_NE(timeoutOf(read("192.168.16.100")), 200);
}

TEST_F(ConfigLab, ValueOutOfRangeSendsNothing)
{
    ASSERT_TRUE(startModule({"--ip", "192.168.16.100"})) << moduleLog();
    // The name is valid and only the time-out is not. The name read at the end must still be the
    // old one, so a partly applied file would be noticed.
    writeText("bad.json", R"({"settings": {"name": "Pump", "tcpTimeout": 10}})");
    writeText("bad.csv", "mac,ip\n02-52-C0-A8-10-64,192.168.16.300\n");
    writeText("good.json", R"({"settings": {"tcpTimeout": 60}})");
    // Many JSON readers silently keep the last of two equal keys, which would set 90 here; the
    // tool has to refuse the file instead.
    writeText("twice.json", R"({"settings": {"tcpTimeout": 60, "name": "Pump", "tcpTimeout": 90}})");
    // Over 1 MiB, though what it holds would be taken.
    writeText("huge.json", R"({"settings": {"tcpTimeout": 60}})" + std::string(1024 * 1024, ' '));
    // The header makes this 9 bytes more than 1 MiB, so the size limit applies before any row is
    // looked at.
    writeText("huge.csv", "mac,name\n" + std::string(1024 * 1024, '\n'));
    // At about 500000 bytes this file is below the 1 MiB limit, so it gets past the size check and
    // is refused for the length of the name.
    writeText("long.json", R"({"settings": {"name": ")" + std::string(500000, 'n') + R"("}})");
    // Counted before the cases run, so that connections logged earlier do not matter; the same
    // count afterwards shows that none of the commands opened one.
    const int connectionsBefore = countOf(moduleLog(), "connection from");
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"set", "192.168.16.100", path("bad.json")}, "bad.json: settings.tcpTimeout: 10 is out of range: 0 (off) or 30 to 255 seconds. Nothing was sent."},
        {{"apply", path("bad.json"), "--scan"}, "settings.tcpTimeout: 10 is out of range"},
        {{"apply", path("good.json"), "--scan", "--per-module", path("bad.csv")}, "bad.csv: row 2, ip: \"192.168.16.300\" is not an IPv4 address"},
        {{"set", "192.168.16.100", path("twice.json")}, "twice.json: settings.tcpTimeout: given twice"},
        {{"set", "192.168.16.100", path("huge.json")}, "huge.json: the settings file is over 1 MiB"},
        {{"apply", path("good.json"), "--scan", "--per-module", path("huge.csv")}, "huge.csv: the per-module table is over 1 MiB"},
        {{"set", "192.168.16.100", path("long.json")}, "nnn... (500000 bytes)\" has 500000. Nothing was sent."},
    };
    for (const auto& c : cases) {
        const auto r = config(c.args);
        // Only the first 2000 characters go into a failure message, in case the tool does print a
        // long value.
        EXPECT_EQ(r.exitCode, 2) << r.output.substr(0, 2000);
        EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output.substr(0, 2000);
        EXPECT_LT(r.output.size(), 1000u); // a long value is never printed whole
    }
    EXPECT_EQ(countOf(moduleLog(), "connection from"), connectionsBefore) << moduleLog();
    EXPECT_EQ(nameOf(read("192.168.16.100")), "RUVO-100");
}

TEST_F(ConfigLab, ARowThatMatchesNoModuleFailsTheRunAndEveryModuleReachedIsSaved)
{
    ASSERT_TRUE(startModule({"--count", "2", "--base-ip", "192.168.16.100"})) << moduleLog();
    writeText("plant.json", R"({"settings": {"tcpTimeout": 90}})");
    // Row 3 has a mistyped MAC address: no module reached has it.
    writeText("modules.csv", "mac,name\n02-52-C0-A8-10-64,Pump\n02-52-C0-A8-10-56,Fan\n");
    // Both modules are named by address, so the mistyped row cannot change which modules are
    // reached. The one at .101 has no row of its own and takes just the time-out from the file.
    const std::vector<std::string> apply {"apply", path("plant.json"), "192.168.16.100", "192.168.16.101",
        "--per-module", path("modules.csv"), "--save", "--report", path("report.json")};
    const std::string unmatched = "  row 3 of the per-module table: no module reached has the MAC address 02-52-C0-A8-10-56";

    const auto first = config(apply);
    // Both modules were changed and saved, yet the run must not count as a success, since the name
    // meant for one of them went nowhere.
    EXPECT_EQ(first.exitCode, 1) << first.output;
    EXPECT_NE(first.output.find("Summary: 2 changed, 0 unchanged, 0 refused, 0 failed, 1 per-module row matched no "
                                "module"),
        std::string::npos)
        << first.output;
    EXPECT_NE(first.output.find(unmatched), std::string::npos) << first.output;
    const QJsonObject report = jsonObject(readText(path("report.json")));
    EXPECT_EQ(report["exitCode"].toInt(), 1);
    ASSERT_EQ(report["unmatchedRows"].toArray().size(), 1);
    // The header is row 1, so the second module's line is row 3, the same number that the printed
    // message gives.
    EXPECT_EQ(report["unmatchedRows"].toArray()[0].toObject()["row"].toInt(), 3);
    EXPECT_EQ(report["unmatchedRows"].toArray()[0].toObject()["mac"].toString(), "02-52-C0-A8-10-56");
    EXPECT_EQ(countOf(moduleLog(), "user settings saved"), 2) << moduleLog();
    EXPECT_EQ(nameOf(read("192.168.16.100")), "Pump");

    // The same again: nothing differs, so nothing is written; the save is sent all the same,
    // since what a module has stored cannot be read.
    const auto again = config(apply);
    EXPECT_EQ(again.exitCode, 1) << again.output;
    EXPECT_NE(again.output.find("Summary: 0 changed, 2 unchanged"), std::string::npos) << again.output;
    EXPECT_EQ(countOf(again.output, "unchanged  already as the file says, saved"), 2) << again.output;
    // The module log runs on over both runs: two saves from the first and two more from this one.
    EXPECT_EQ(countOf(moduleLog(), "user settings saved"), 4) << moduleLog();
}

TEST_F(ConfigLab, ListThatFindsNoModuleFails)
{
    // No module is started in this test, so the discovery request gets no answer. The tool must
    // report that as an error even with --json, where an empty list could pass for a result.
    const auto r = config({"list", "--json"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("ruvo-config: no module answered the discovery request"), std::string::npos) << r.output;
}

} // namespace
