// ruvo-fleet against 20 virtual modules in one process in the lab: the dry run
// writes nothing; one module refuses a flash block and one is of another type,
// so 18 are upgraded and 2 fail; the same command again skips the 18 and
// retries the 2. Ctrl-C (or SIGTERM) lets the running image finish, twice ends
// at once. The brakes: --max-failed halts a fleet whose modules never come
// back, --canary starts no other module when the canaries fail and the rest
// after sound ones; a fleet that finds no module says so in its report. A
// file that is not a web image is refused before any module is read, and a web
// server whose answers never end is read no further than the image's files.
#include "hostilepeer.h"
#include "labfixture.h"
#include "../webcontent/badwebimages.h"

#include "reflasher/engine/upgradeaction.h"
#include "virtualmodule/sample_images.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

using namespace ruvo;

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class FleetLab : public lab::LabFixture {
protected:
    void SetUp() override
    {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        dir_ = fs::temp_directory_path() / ("ruvo-fleet-lab-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "home");
        // The virtual module's default identity: type 1.2, firmware 2.10; the image brings 2.11.
        write("module.bin", vmod::sampleFirmware(0x00010002, {2, 5, 2, 11}, {1, 0, 1, 0}, 20000));
        write("site.web", vmod::sampleWebImage());
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        LabFixture::TearDown();
    }
    void write(const std::string& name, const ByteBuffer& bytes)
    {
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void writeText(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // The fleet tool in the computer's namespace, with its error log in a home of its own.
    std::vector<std::string> fleetCommand(const std::vector<std::string>& options) const
    {
        std::vector<std::string> argv {"env", "HOME=" + path("home"), RUVO_FLEET_BIN};
        argv.insert(argv.end(), options.begin(), options.end());
        return argv;
    }
    lab::CommandResult fleet(const std::vector<std::string>& options) const
    {
        return runInPc(fleetCommand(options));
    }
    std::string errorLog() const { return readText(dir_ / "home" / "Varnok_Data" / "Error_Varnok - Fleet upgrader.log"); }

    fs::path dir_;
};

// Module results of a JSON report by address.
std::map<std::string, QJsonObject> modulesOf(const QJsonObject& report)
{
    std::map<std::string, QJsonObject> out;
    for (const auto& m : report["modules"].toArray())
        out[m.toObject()["ip"].toString().toStdString()] = m.toObject();
    return out;
}

QJsonObject readReport(const std::string& file)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(readText(file))).object();
}

TEST_F(FleetLab, TwentyModulesDryRunThenUpgradeThenRetry)
{
    // 18 modules from .100 and two with their own sections: one refuses flash blocks, one is a BOX.
    writeText("modules.ini", "flash-ms = 2000\n"
                             "[module]\nip = 192.168.16.118\nfault = refuse\n"
                             "[module]\nip = 192.168.16.119\ntype = box\n");
    ASSERT_TRUE(startModule({"--config", path("modules.ini"), "--count", "18", "--base-ip", "192.168.16.100"}))
        << moduleLog();
    const std::vector<std::string> images {"--bin", path("module.bin"), "--web", path("site.web")};
    const auto options = [&](std::vector<std::string> more) {
        more.insert(more.begin(), images.begin(), images.end());
        return more;
    };

    // The dry run reads every module and writes nothing.
    const auto plan = fleet(options({"--scan", "--dry-run", "--report", path("plan.json")}));
    EXPECT_EQ(plan.exitCode, 1) << plan.output; // the BOX module would be refused
    EXPECT_NE(plan.output.find("Plan: 19 to upgrade, 0 to skip, 1 refused. Nothing was written."), std::string::npos)
        << plan.output;
    EXPECT_NE(plan.output.find("02-52-C0-A8-10-64  192.168.16.100   upgrade  2.10 -> 2.11, web  (bin+web)"),
        std::string::npos)
        << plan.output;
    EXPECT_NE(plan.output.find("02-52-C0-A8-10-77  192.168.16.119   refused  Type mismatch."), std::string::npos)
        << plan.output;
    EXPECT_EQ(lab::countOf(moduleLog(), "flash erased"), 0) << moduleLog();
    EXPECT_EQ(readReport(path("plan.json"))["planned"].toInt(), 19);

    // The fleet: 18 upgraded, the two others failed with their reasons.
    const auto first = fleet(options({"--scan", "--parallel", "20", "--report", path("first.json")}));
    EXPECT_EQ(first.exitCode, 1) << first.output;
    EXPECT_NE(first.output.find("Summary: 18 upgraded, 0 skipped, 2 failed"), std::string::npos) << first.output;
    const QJsonObject report = readReport(path("first.json"));
    EXPECT_EQ(report["upgraded"].toInt(), 18);
    EXPECT_EQ(report["failed"].toInt(), 2);
    EXPECT_EQ(report["exitCode"].toInt(), 1);
    auto modules = modulesOf(report);
    ASSERT_EQ(modules.size(), 20u) << first.output;
    for (int last = 100; last < 118; ++last) {
        const QJsonObject m = modules["192.168.16." + std::to_string(last)];
        EXPECT_EQ(m["outcome"].toString(), "upgraded") << last;
        EXPECT_EQ(m["done"].toArray().size(), 2) << last;
        EXPECT_EQ(m["versions"].toString(), "2.10 -> 2.11, web") << last;
    }
    EXPECT_EQ(modules["192.168.16.118"]["outcome"].toString(), "failed");
    EXPECT_EQ(modules["192.168.16.118"]["mac"].toString(), "02-52-C0-A8-10-76");
    EXPECT_EQ(modules["192.168.16.118"]["reason"].toString(), "bin: File upload error : WriteRefused");
    EXPECT_EQ(modules["192.168.16.119"]["outcome"].toString(), "failed");
    EXPECT_EQ(modules["192.168.16.119"]["reason"].toString(),
        "Type mismatch. This firmware file is not for this device !");
    EXPECT_FALSE(modules["192.168.16.119"]["started"].toBool());
    // Every failure reached the error log with the module's address.
    const std::string log = errorLog();
    EXPECT_NE(log.find("192.168.16.118 (02-52-C0-A8-10-76): failed: bin: File upload error : WriteRefused"),
        std::string::npos)
        << log;
    // In the summary's words: refused by the checks is failed there too.
    EXPECT_NE(log.find("192.168.16.119 (02-52-C0-A8-10-77): failed: Type mismatch."), std::string::npos) << log;
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    const int erasedAfterFirst = lab::countOf(moduleLog(), "flash erased");
    EXPECT_EQ(erasedAfterFirst, 18 * 2 + 1) << moduleLog(); // bin and web on 18, the refused bin on one

    // The same command again: the 18 are current and skipped, the 2 are tried again.
    const auto second = fleet(options({"--scan", "--parallel", "20", "--report", path("second.json")}));
    EXPECT_EQ(second.exitCode, 1) << second.output;
    modules = modulesOf(readReport(path("second.json")));
    ASSERT_EQ(modules.size(), 20u) << second.output;
    for (int last = 100; last < 118; ++last)
        EXPECT_EQ(modules["192.168.16." + std::to_string(last)]["outcome"].toString(), "skipped") << last;
    EXPECT_EQ(modules["192.168.16.100"]["reason"].toString(), "firmware already 2.11, web files already current");
    EXPECT_EQ(modules["192.168.16.118"]["outcome"].toString(), "failed");
    EXPECT_TRUE(modules["192.168.16.118"]["started"].toBool());
    EXPECT_EQ(modules["192.168.16.119"]["outcome"].toString(), "failed");
    EXPECT_EQ(lab::countOf(moduleLog(), "flash erased"), erasedAfterFirst + 1) << moduleLog();
}

TEST_F(FleetLab, FiftyDeadAddressesDelayNoneOfTheFiftyLiveModules)
{
    // 50 modules for the fleet and one more for the run alone; nothing lives in 10.16.0.0/24.
    ASSERT_TRUE(startModule({"--flash-ms", "1000", "--count", "51", "--base-ip", "192.168.16.100"})) << moduleLog();
    std::vector<std::string> options {"--bin", path("module.bin"), "--web", path("site.web"), "--plain"};
    const auto timed = [&](std::vector<std::string> more, double& seconds) {
        more.insert(more.begin(), options.begin(), options.end());
        const auto start = std::chrono::steady_clock::now();
        const auto result = fleet(more);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return result;
    };
    double aloneSeconds = 0;
    const auto alone = timed({"192.168.16.150"}, aloneSeconds);
    ASSERT_EQ(alone.exitCode, 0) << alone.output;

    std::vector<std::string> targets {"--parallel", "100", "--report", path("mixed.json")};
    for (int i = 0; i < 50; ++i) {
        targets.push_back("192.168.16." + std::to_string(100 + i));
        targets.push_back("10.16.0." + std::to_string(100 + i));
    }
    double mixedSeconds = 0;
    const auto mixed = timed(targets, mixedSeconds);
    EXPECT_EQ(mixed.exitCode, 1) << mixed.output;
    EXPECT_NE(mixed.output.find("Summary: 50 upgraded, 0 skipped, 0 failed, 50 absent"), std::string::npos)
        << mixed.output;
    const QJsonObject report = readReport(path("mixed.json"));
    EXPECT_EQ(report["upgraded"].toInt(), 50);
    EXPECT_EQ(report["absent"].toInt(), 50);
    const auto modules = modulesOf(report);
    for (int i = 0; i < 50; ++i) {
        const std::string dead = "10.16.0." + std::to_string(100 + i);
        EXPECT_EQ(modules.at(dead)["outcome"].toString(), "absent") << dead;
        EXPECT_EQ(modules.at(dead)["reason"].toString().toStdString(), "No device connected at IP address: " + dead);
        EXPECT_FALSE(modules.at(dead)["started"].toBool()) << dead;
    }
    // One module's time, the echo's 1 s bound and a few seconds: the dead addresses hold nobody up.
    EXPECT_LT(mixedSeconds, aloneSeconds + 1.0 + 4.0) << "alone " << aloneSeconds << " s, mixed " << mixedSeconds;
    std::printf("one module alone: %.1f s; 50 live and 50 dead addresses: %.1f s\n", aloneSeconds, mixedSeconds);
    // The log names the presence check once per run, not once per module.
    EXPECT_EQ(lab::countOf(errorLog(), "Presence check: ICMP echo"), 2) << "one line for each of the two runs";
}

using lab::waitExit;
using lab::waitForText;

TEST_F(FleetLab, CtrlCFinishesTheRunningImageAndTwiceEndsAtOnce)
{
    ASSERT_TRUE(startModule({"--flash-ms", "1000", "--count", "3", "--base-ip", "192.168.16.100"})) << moduleLog();
    const auto command = fleetCommand({"--bin", path("module.bin"), "--web", path("site.web"), "--parallel", "1",
        "--plain", "--report", path("stop.json"), "192.168.16.100", "192.168.16.101", "192.168.16.102"});

    // Twice: the running module ends at once, in the middle of its firmware.
    pid_t pid = lab_.startInPc(command, path("twice.out"));
    ASSERT_TRUE(waitForText(path("twice.out"), "Upload bin file.", std::chrono::seconds(20))) << readText(path("twice.out"));
    const auto sent = std::chrono::steady_clock::now();
    ::kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, SIGINT);
    EXPECT_EQ(waitExit(pid), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5)) << "the second Ctrl-C did not end at once";
    std::string out = readText(path("twice.out"));
    EXPECT_NE(out.find("Summary: 0 upgraded, 0 skipped, 0 failed, 1 incomplete, 2 not started"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Ended at once by a second signal"), std::string::npos) << out;
    // Modules start in the order their reads end: one of the three ran.
    const auto reasons = [](const std::map<std::string, QJsonObject>& modules) {
        std::multiset<std::string> texts;
        for (const auto& [ip, m] : modules)
            texts.insert(m["reason"].toString().toStdString());
        return texts;
    };
    QJsonObject report = readReport(path("stop.json"));
    EXPECT_EQ(report["run"].toString(), "incomplete");
    auto modules = modulesOf(report);
    EXPECT_EQ(reasons(modules), (std::multiset<std::string> {"ended during the bin image (interrupted)",
                                    "interrupted", "interrupted"}));

    // Once, by SIGTERM as a service manager stops it: the running module
    // finishes its firmware, its web image and the others do not start.
    pid = lab_.startInPc(command, path("once.out"));
    ASSERT_TRUE(waitForText(path("once.out"), "Flashing.", std::chrono::seconds(20))) << readText(path("once.out"));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(waitExit(pid), 1);
    out = readText(path("once.out"));
    EXPECT_NE(out.find("Summary: 0 upgraded, 0 skipped, 0 failed, 1 incomplete, 2 not started"), std::string::npos)
        << out;
    report = readReport(path("stop.json"));
    EXPECT_EQ(report["run"].toString(), "interrupted");
    modules = modulesOf(report);
    EXPECT_EQ(reasons(modules), (std::multiset<std::string> {"interrupted before the web image", "interrupted",
                                    "interrupted"}))
        << out;
    for (const auto& [ip, m] : modules) {
        if (!m["started"].toBool())
            continue;
        EXPECT_EQ(m["done"].toArray().size(), 1);
        EXPECT_NE(moduleLog().find(ip + ": activated image"), std::string::npos) << moduleLog();
    }
}

// The module log's lines of one module (its flash erased, its image activated ...).
int flashErasedAt(const std::string& log, const std::string& ip)
{
    return lab::countOf(log, "module " + ip + ": flash erased");
}

// Three fleets side by side on modules of their own, so that the 60 s the
// engine gives a module to come back after flashing is waited once (a module
// that refuses connections may still be installing its firmware; nothing tells
// the engine sooner that it never comes back): about 65 s in all.
//  - 40 modules, 10 of which never come back, --max-failed 3 --parallel 5:
//    the run halts, the modules not started are listed. A module starts as soon
//    as it was read, so the 30 sound ones answer 300 ms late: the ten are read
//    first and take the five engines, and the run halts when they fail.
//  - 40 modules, the first 10 never come back, --canary 2: both canaries fail,
//    no other module starts.
//  - 6 sound modules, --canary 2: the other 4 start once both canaries are
//    upgraded and answer with the new firmware.
// Before any module runs, a fleet whose scan finds none replaces an older report.
TEST_F(FleetLab, BrakesHaltRolloutsOfModulesThatNeverComeBack)
{
    writeText("old.json", "{\"exitCode\": 0, \"upgraded\": 40, \"modules\": []}");
    const auto none = fleet({"--bin", path("module.bin"), "--scan", "--report", path("old.json")});
    EXPECT_EQ(none.exitCode, 1) << none.output;
    EXPECT_NE(none.output.find("Discovery found 0 module(s)."), std::string::npos) << none.output;
    QJsonObject report = readReport(path("old.json"));
    EXPECT_EQ(report["exitCode"].toInt(), 1);
    EXPECT_EQ(report["run"].toString(), "completed");
    EXPECT_EQ(report["reason"].toString(), "no module found");
    EXPECT_EQ(report["upgraded"].toInt(), 0);
    EXPECT_TRUE(report["modules"].toArray().isEmpty());

    const auto address = [](int last) { return "192.168.16." + std::to_string(last); };
    std::string ini = "flash-ms = 1000\n";
    for (int last = 100; last < 180; ++last) {
        ini += "[module]\nip = " + address(last) + "\n";
        if ((last - 100) % 40 < 10)
            ini += "fault = brick\n";
        else if (last < 140)
            ini += "fault = late=300\n";
    }
    for (int last = 100; last < 106; ++last)
        ini += "[module]\nip = 10.16.0." + std::to_string(last) + "\n";
    writeText("modules.ini", ini);
    ASSERT_TRUE(startModule({"--config", path("modules.ini")})) << moduleLog();

    const auto fleetOn = [&](std::vector<std::string> targets, std::vector<std::string> options) {
        options.insert(options.end(), {"--bin", path("module.bin"), "--plain"});
        options.insert(options.end(), targets.begin(), targets.end());
        return fleetCommand(options);
    };
    std::vector<std::string> budgeted;
    std::vector<std::string> canaried;
    for (int last = 100; last < 140; ++last) {
        budgeted.push_back(address(last));
        canaried.push_back(address(last + 40));
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t budgetRun = lab_.startInPc(
        fleetOn(budgeted, {"--max-failed", "3", "--parallel", "5", "--report", path("budget.json")}),
        path("budget.out"));
    const pid_t canaryRun = lab_.startInPc(
        fleetOn(canaried, {"--canary", "2", "--parallel", "10", "--report", path("canary.json")}),
        path("canary.out"));
    const pid_t soundRun = lab_.startInPc(
        fleetOn({"10.16.0.100", "10.16.0.101", "10.16.0.102", "10.16.0.103", "10.16.0.104", "10.16.0.105"},
            {"--canary", "2", "--report", path("sound.json")}),
        path("sound.out"));
    const int soundCode = waitExit(soundRun);
    const int budgetCode = waitExit(budgetRun);
    const int canaryCode = waitExit(canaryRun);
    std::printf("three fleets side by side: %.1f s\n",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const std::string log = moduleLog();

    // --max-failed 3: halted, at most 3 + --parallel failed, the rest not started.
    std::string out = readText(path("budget.out"));
    EXPECT_EQ(budgetCode, 1) << out;
    report = readReport(path("budget.json"));
    EXPECT_EQ(report["run"].toString(), "halted") << out;
    EXPECT_EQ(report["reason"].toString().toStdString().find(" upgrades failed, more than --max-failed 3 allows"), 1u)
        << out;
    EXPECT_NE(out.find("Halted: "), std::string::npos) << out;
    const int failed = report["failed"].toInt();
    EXPECT_GT(failed, 3);
    EXPECT_LE(failed, 3 + 5);
    EXPECT_EQ(report["notStarted"].toInt(), 40 - failed) << out;
    EXPECT_EQ(report["exitCode"].toInt(), 1);
    for (const auto& [ip, m] : modulesOf(report)) {
        if (m["outcome"].toString() == "failed") {
            EXPECT_TRUE(m["started"].toBool()) << ip;
            EXPECT_NE(m["reason"].toString().toStdString().find("did not come back within 60 s"), std::string::npos)
                << ip;
        } else {
            EXPECT_EQ(m["outcome"].toString(), "not started") << ip;
            EXPECT_EQ(m["reason"].toString(), "halted") << ip;
            EXPECT_EQ(flashErasedAt(log, ip), 0) << ip;
        }
    }

    // --canary 2 whose canaries never come back: no other module starts.
    out = readText(path("canary.out"));
    EXPECT_EQ(canaryCode, 1) << out;
    report = readReport(path("canary.json"));
    EXPECT_EQ(report["run"].toString(), "halted") << out;
    const std::string reason = report["reason"].toString().toStdString();
    EXPECT_TRUE(reason == "the canary 02-52-C0-A8-10-8C (192.168.16.140) failed"
        || reason == "the canary 02-52-C0-A8-10-8D (192.168.16.141) failed")
        << reason;
    EXPECT_EQ(report["failed"].toInt(), 2);
    EXPECT_EQ(report["notStarted"].toInt(), 38);
    auto modules = modulesOf(report);
    EXPECT_TRUE(modules[address(140)]["canary"].toBool());
    EXPECT_TRUE(modules[address(141)]["canary"].toBool());
    for (int last = 142; last < 180; ++last) {
        EXPECT_EQ(modules[address(last)]["outcome"].toString(), "not started") << last;
        EXPECT_EQ(flashErasedAt(log, address(last)), 0) << last;
    }

    // --canary 2 on sound modules: the other four start after both canaries proved the firmware.
    out = readText(path("sound.out"));
    EXPECT_EQ(soundCode, 0) << out;
    report = readReport(path("sound.json"));
    EXPECT_EQ(report["upgraded"].toInt(), 6) << out;
    EXPECT_EQ(report["run"].toString(), "completed");
    const auto lastProof = out.rfind("canary answers with the new images");
    const auto firstOther = out.find("10.16.0.102: bin image starts");
    ASSERT_NE(lastProof, std::string::npos) << out;
    ASSERT_NE(firstOther, std::string::npos) << out;
    EXPECT_LT(lastProof, firstOther) << out;
    modules = modulesOf(report);
    EXPECT_TRUE(modules["10.16.0.100"]["canary"].toBool());
    EXPECT_FALSE(modules["10.16.0.102"]["canary"].toBool());
}

TEST_F(FleetLab, AFileThatIsNotAWebImageIsRefusedBeforeAnyModuleIsRead)
{
    ASSERT_TRUE(startModule({"--count", "2", "--base-ip", "192.168.16.100"})) << moduleLog();
    for (const ruvo::test::BadWebImage& bad : ruvo::test::badWebImages()) {
        write(std::string(bad.name) + ".web", bad.bytes);
        for (const bool dryRun : {true, false}) {
            SCOPED_TRACE(std::string(bad.name) + (dryRun ? ", dry run" : ""));
            std::vector<std::string> options {"--web", path(std::string(bad.name) + ".web"), "192.168.16.100",
                "192.168.16.101"};
            if (dryRun)
                options.push_back("--dry-run");
            const auto r = fleet(options);
            EXPECT_EQ(r.exitCode, 2) << r.output;
            EXPECT_NE(r.output.find("ruvo-fleet: The *.web file \"" + path(std::string(bad.name) + ".web")
                          + "\" is refused: "),
                std::string::npos)
                << r.output;
            EXPECT_EQ(r.output.find("Plan:"), std::string::npos) << r.output;
        }
    }
    // Not even read: no connection reached a module.
    EXPECT_EQ(moduleLog().find("flash erased"), std::string::npos) << moduleLog();
}

TEST_F(FleetLab, AWebImageWithNoFileGoesOnlyWhenAskedAndIsNeverTakenAsCurrent)
{
    ASSERT_TRUE(startModule({"--ip", "192.168.16.100"})) << moduleLog();
    write("empty.web", ByteBuffer {'$', '$'});
    const auto erases = [this] { return lab::countOf(moduleLog(), "flash erased"); };
    // The module serves the sample site's files.
    ASSERT_EQ(fleet({"--web", path("site.web"), "192.168.16.100"}).exitCode, 0) << moduleLog();
    const int erasedBefore = erases();
    const std::string warning = "The web image \"empty.web\" holds no file: the module will then serve no page.";

    const auto refused = fleet({"--web", path("empty.web"), "192.168.16.100"});
    EXPECT_EQ(refused.exitCode, 2) << refused.output;
    EXPECT_NE(refused.output.find("ruvo-fleet: " + warning + " --allow-empty-web uploads it all the same."),
        std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find("Plan:"), std::string::npos) << refused.output;

    const auto plan = fleet({"--web", path("empty.web"), "--allow-empty-web", "--dry-run", "192.168.16.100"});
    EXPECT_EQ(plan.exitCode, 0) << plan.output;
    EXPECT_NE(plan.output.find("ruvo-fleet: " + warning), std::string::npos) << plan.output;
    EXPECT_EQ(plan.output.find("already current"), std::string::npos) << plan.output;
    EXPECT_NE(plan.output.find("Plan: 1 to upgrade"), std::string::npos) << plan.output;
    EXPECT_EQ(erases(), erasedBefore);

    const auto run = fleet({"--web", path("empty.web"), "--allow-empty-web", "--report", path("empty.json"),
        "192.168.16.100"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(readReport(path("empty.json"))["upgraded"].toInt(), 1) << run.output;
    EXPECT_EQ(erases(), erasedBefore + 1) << moduleLog();
}

// Each served file is read no further than its length in the image, and no
// head further than a module's: a server that announces 4 GiB for every file,
// or sends header line after header line, differs, the plan goes on at once,
// and the tool's peak memory stays near its peak against a sound server.
TEST_F(FleetLab, AnswersThatNeverEndAreReadNoFurtherThanTheImagesFiles)
{
    const auto runs = lab::runAgainstEndlessAnswers(lab_, {},
        fleetCommand({"--web", path("site.web"), "--dry-run", "192.168.16.100"}), dir_.string());
    ASSERT_TRUE(runs.problem.empty()) << runs.problem;
    ASSERT_EQ(runs.usual.exitCode, 0) << runs.usual.output;
    for (const auto& run : runs.endless) {
        SCOPED_TRACE(run.mode);
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_NE(run.result.output.find("192.168.16.100   upgrade  2.10, web  (web)"), std::string::npos)
            << run.result.output;
        // Cut at once: without the limit the read would go on as long as the server sends.
        EXPECT_LT(run.seconds, 10.0) << run.result.output;
        EXPECT_TRUE(runs.peakNearUsual(run));
    }
}

} // namespace
