// ruvo-fleet against 20 virtual modules in one process in the lab: the dry run
// writes nothing; one module refuses a flash block and one is of another type,
// so 18 are upgraded and 2 fail; the same command again skips the 18 and
// retries the 2. Ctrl-C lets the running image finish, twice ends at once. A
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

#include <fcntl.h>
#include <sys/wait.h>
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

// Starts the tool in the computer's namespace in the background ("ip netns exec"
// becomes the tool itself, so signals reach it); output goes to a file.
pid_t startInPc(const std::string& lab, const std::vector<std::string>& argv, const std::string& outFile)
{
    std::vector<std::string> all {"ip", "netns", "exec", lab + "-pc"};
    all.insert(all.end(), argv.begin(), argv.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        std::vector<char*> args;
        for (auto& a : all)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

bool waitForText(const std::string& file, const std::string& text, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (readText(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int waitExit(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FleetLab, CtrlCFinishesTheRunningImageAndTwiceEndsAtOnce)
{
    ASSERT_TRUE(startModule({"--flash-ms", "1000", "--count", "3", "--base-ip", "192.168.16.100"})) << moduleLog();
    const auto command = fleetCommand({"--bin", path("module.bin"), "--web", path("site.web"), "--parallel", "1",
        "--plain", "--report", path("stop.json"), "192.168.16.100", "192.168.16.101", "192.168.16.102"});

    // Twice: the running module ends at once, in the middle of its firmware.
    pid_t pid = startInPc(lab_.name(), command, path("twice.out"));
    ASSERT_TRUE(waitForText(path("twice.out"), "Upload bin file.", std::chrono::seconds(20))) << readText(path("twice.out"));
    const auto sent = std::chrono::steady_clock::now();
    ::kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, SIGINT);
    EXPECT_EQ(waitExit(pid), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5)) << "the second Ctrl-C did not end at once";
    std::string out = readText(path("twice.out"));
    EXPECT_NE(out.find("Summary: 0 upgraded, 0 skipped, 0 failed, 3 incomplete"), std::string::npos) << out;
    // Modules start in the order their reads end: one of the three ran.
    const auto reasons = [](const std::map<std::string, QJsonObject>& modules) {
        std::multiset<std::string> texts;
        for (const auto& [ip, m] : modules)
            texts.insert(m["reason"].toString().toStdString());
        return texts;
    };
    auto modules = modulesOf(readReport(path("stop.json")));
    EXPECT_EQ(reasons(modules), (std::multiset<std::string> {"ended during the bin image (interrupted)",
                                    "not started (interrupted)", "not started (interrupted)"}));

    // Once: the running module finishes its firmware, its web image and the others do not start.
    pid = startInPc(lab_.name(), command, path("once.out"));
    ASSERT_TRUE(waitForText(path("once.out"), "Flashing.", std::chrono::seconds(20))) << readText(path("once.out"));
    ::kill(pid, SIGINT);
    EXPECT_EQ(waitExit(pid), 1);
    out = readText(path("once.out"));
    EXPECT_NE(out.find("Summary: 0 upgraded, 0 skipped, 0 failed, 3 incomplete"), std::string::npos) << out;
    modules = modulesOf(readReport(path("stop.json")));
    EXPECT_EQ(reasons(modules), (std::multiset<std::string> {"interrupted before the web image",
                                    "not started (interrupted)", "not started (interrupted)"}))
        << out;
    for (const auto& [ip, m] : modules) {
        if (!m["started"].toBool())
            continue;
        EXPECT_EQ(m["done"].toArray().size(), 1);
        EXPECT_NE(moduleLog().find(ip + ": activated image"), std::string::npos) << moduleLog();
    }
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
