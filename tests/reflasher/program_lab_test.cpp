// The built reflasher program in batch mode inside the lab, against the virtual
// module: a full upgrade of all three images, an upgrade the module's type
// refuses, a start refused because nobody answers the ping, files that are not
// web images, every fault the virtual module can show, modules and devices that
// take longer than the fixed flashing wait (or never come back), and a web
// server whose read-back never ends. Judged by the exit code, the lines on
// standard error and the error log.
#include "hostilepeer.h"
#include "labfixture.h"
#include "imagefolder.h"
#include "testimages.h"
#include "../webcontent/badwebimages.h"

#include "webcontent/webimagecheck.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace ruvo;
using namespace ruvo::reflasher::test;

namespace {

class ProgramLab : public lab::LabFixture {
protected:
    void SetUp() override
    {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::filesystem::create_directories(files_.dir() / "home");
        write("fw.bin", firmwareBytes(kModuleType, {2, 5, 2, 11}, {1, 0, 1, 0}, 20000));
        write("box.bin", firmwareBytes(0x00080002, {2, 5, 2, 11}, {1, 0, 1, 0}, 2000));
        write("dev.bi2", firmwareBytes(kDeviceType, {1, 0, 1, 1}, {1, 0, 1, 0}, 3000));
        write("site.web", smallWebImage());
    }
    void write(const std::string& name, const ByteBuffer& bytes) { files_.write(name, bytes); }
    void writeText(const std::string& name, const std::string& text) { std::ofstream(files_.dir() / name) << text; }
    std::string path(const std::string& name) const { return files_.path(name); }
    // What the read-back of a firmware file must bring: the two lead bytes and the file.
    std::size_t expectedSize(const std::string& name) const
    {
        return 2 + static_cast<std::size_t>(std::filesystem::file_size(files_.dir() / name));
    }

    // The program's command line without a display, HOME in `home` below the test's folder.
    std::vector<std::string> reflasherCommand(const std::vector<std::string>& args, const std::string& home = "home")
    {
        std::filesystem::create_directories(files_.dir() / home);
        std::vector<std::string> argv {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
            "HOME=" + (files_.dir() / home).string(), RUVO_REFLASHER_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    // The program in the computer's namespace.
    lab::CommandResult reflasher(const std::vector<std::string>& args)
    {
        std::filesystem::remove(files_.dir() / "home" / "Varnok_Data" / "Error_Varnok - Firmware upgrader.log");
        return runInPc(reflasherCommand(args));
    }

    struct TimedRun {
        lab::CommandResult result;
        double seconds = 0;
    };
    // Runs each job's program at the same time, each with a home of its own.
    std::vector<TimedRun> sideBySide(const std::vector<std::vector<std::string>>& jobs)
    {
        std::vector<TimedRun> runs(jobs.size());
        std::vector<std::vector<std::string>> commands;
        for (std::size_t i = 0; i < jobs.size(); ++i)
            commands.push_back(reflasherCommand(jobs[i], "home" + std::to_string(i)));
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < jobs.size(); ++i)
            threads.emplace_back([this, &runs, &commands, i] {
                const auto start = std::chrono::steady_clock::now();
                runs[i].result = runInPc(commands[i]);
                runs[i].seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            });
        for (std::thread& t : threads)
            t.join();
        return runs;
    }
    // The same run in the background: its standard error is read until `awaited`
    // appears, then it gets `signal`. Returns the exit code and everything it wrote.
    lab::CommandResult reflasherSignalled(const std::vector<std::string>& args, const std::string& awaited, int signal)
    {
        std::filesystem::remove(files_.dir() / "home" / "Varnok_Data" / "Error_Varnok - Firmware upgrader.log");
        std::vector<std::string> argv {"/usr/sbin/ip", "netns", "exec", lab_.name() + "-pc", "env", "-u", "DISPLAY",
            "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "HOME=" + (files_.dir() / "home").string(),
            RUVO_REFLASHER_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (auto& a : argv)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        lab::CommandResult result;
        if (rc != 0) {
            ::close(fds[0]);
            return result;
        }
        // `ip netns exec` and `env` replace themselves with the program: the signal reaches it.
        bool signalled = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p {fds[0], POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            result.output.append(buffer, static_cast<std::size_t>(n));
            if (!signalled && result.output.find(awaited) != std::string::npos) {
                signalled = true;
                ::kill(pid, signal);
            }
        }
        if (!signalled)
            ::kill(pid, SIGKILL);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
    }
    std::string errorLog() const
    {
        std::ifstream in(files_.dir() / "home" / "Varnok_Data" / "Error_Varnok - Firmware upgrader.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    ImageFolder files_ {"ruvo-reflasher-lab-"};
};

::testing::AssertionResult inOrder(const std::string& text, const std::vector<std::string>& expected)
{
    std::size_t from = 0;
    for (const auto& e : expected) {
        const auto at = text.find(e, from);
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "missing (in this order): \"" << e << "\" in:\n" << text;
        from = at + e.size();
    }
    return ::testing::AssertionSuccess();
}

TEST_F(ProgramLab, BatchRunsEndWithTheirOutcomeAsExitCode)
{
    ASSERT_TRUE(startModule({"--flash-ms", "300", "--i2c", "0x50"}));
    {
        SCOPED_TRACE("all three images");
        const auto r = reflasher({"-IP", "192.168.16.100", "-B", path("fw.bin"), "-W", path("site.web"), "-I2CA",
            "80", "-B2", path("dev.bi2")});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(inOrder(r.output, {"Batch mode started on IP 192.168.16.100", "Progress", "Progress",
                                          "Upgrade finished successfully."}));
        EXPECT_EQ(r.output.find("Upgrade failed."), std::string::npos) << r.output;
        // Progress at most once per ten percent: two progress lines in a row never share their step.
        std::istringstream lines(r.output);
        int lastStep = -1;
        for (std::string line; std::getline(lines, line);) {
            int percent = 0;
            if (std::sscanf(line.c_str(), "Progress %d %%", &percent) != 1)
                continue;
            EXPECT_NE(percent / 10, lastStep) << line;
            lastStep = percent / 10;
        }
        // The log holds the outcome too: a job that reads only the log tells a success from a cut run.
        const std::string log = errorLog();
        EXPECT_TRUE(inOrder(log, {"Batch mode started on IP 192.168.16.100", "Upgrade finished successfully."}))
            << log;
        EXPECT_EQ(log.find("Upgrade failed."), std::string::npos) << log;
    }
    {
        SCOPED_TRACE("an image for another module type");
        const auto r = reflasher({"-IP", "192.168.16.100", "-B", path("box.bin")});
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_TRUE(inOrder(r.output, {"Batch mode started on IP 192.168.16.100", "Upgrade failed."}));
        EXPECT_TRUE(inOrder(errorLog(), {"Batch mode started on IP 192.168.16.100", "Upgrade failed."}));
    }
    {
        SCOPED_TRACE("nobody at the address");
        const auto r = reflasher({"-IP", "192.168.16.123", "-W", path("site.web")});
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_TRUE(inOrder(r.output, {"No device connected at IP address: 192.168.16.123", "Upgrade failed."}));
        EXPECT_TRUE(inOrder(errorLog(), {"No device connected at IP address: 192.168.16.123", "Upgrade failed."}));
    }
}

TEST_F(ProgramLab, ALogOnAFullDiskIsSaidOnceAndTheRunKeepsItsOwnExitCode)
{
    ASSERT_TRUE(startModule({"--flash-ms", "300"}));
    // The log folder on a small file system that is full already.
    const std::filesystem::path folder = files_.dir() / "full" / "Varnok_Data";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k"), 0) << std::strerror(errno);
    const std::unique_ptr<const char, void (*)(const char*)> unmount(folder.c_str(),
        [](const char* at) { ::umount2(at, MNT_DETACH); });
    const int filler = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);

    const std::string said = "cannot be written (No space left on device): the job goes on without it.";
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        const char* outcome;
    } cases[] = {
        {"an upgrade that succeeds", {"-IP", "192.168.16.100", "-W", path("site.web")}, 0,
            "Upgrade finished successfully."},
        {"nobody at the address", {"-IP", "192.168.16.123", "-W", path("site.web")}, 1, "Upgrade failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runInPc(reflasherCommand(c.args, "full"));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_EQ(lab::countOf(r.output, said), 1) << r.output;
        EXPECT_NE(r.output.find((folder / "Error_Varnok - Firmware upgrader.log").string()), std::string::npos)
            << r.output;
        EXPECT_TRUE(inOrder(r.output, {"Batch mode started on IP", c.outcome})) << r.output;
    }
}

TEST_F(ProgramLab, ASignalDuringTheUploadEndsTheBatchWithTheCutStepNamed)
{
    // The module stops answering after its fifth block, so the run sits in the upload.
    ASSERT_TRUE(startModule({"--flash-ms", "300", "--fault", "hang=5"}));
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const auto r = reflasherSignalled({"-IP", "192.168.16.100", "-B", path("fw.bin")}, "Upload bin file.", signal);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        const std::string line = "interrupted while uploading the firmware: the module may need this upgrade again";
        EXPECT_TRUE(inOrder(r.output, {"Upload bin file.", line})) << r.output;
        EXPECT_EQ(r.output.find("Upgrade finished successfully."), std::string::npos) << r.output;
        EXPECT_TRUE(inOrder(errorLog(), {"Batch mode started on IP 192.168.16.100", line})) << errorLog();
    }
}

// The reason a batch run ended with, and its outcome line: the last two lines of
// its output that are not progress.
std::pair<std::string, std::string> finalLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Progress ", 0) != 0)
            lines.push_back(line);
    if (lines.size() < 2)
        return {};
    return {lines[lines.size() - 2], lines.back()};
}

// Nothing is erased for a file that is not a web image: the module keeps serving
// the pages it had, and the reason (the byte where the file breaks) is logged and
// written on standard error once.
TEST_F(ProgramLab, FilesThatAreNotWebImagesNeverReachTheModule)
{
    ASSERT_TRUE(startModule({}));
    const auto good = reflasher({"-IP", "192.168.16.100", "-W", path("site.web")});
    ASSERT_EQ(good.exitCode, 0) << good.output;
    for (const test::BadWebImage& bad : test::badWebImages()) {
        SCOPED_TRACE(bad.name);
        write(std::string(bad.name) + ".web", bad.bytes);
        const auto r = reflasher({"-IP", "192.168.16.100", "-W", path(std::string(bad.name) + ".web")});
        EXPECT_EQ(r.exitCode, 2) << r.output;
        const std::string reason = checkWebImage(bad.bytes).error;
        EXPECT_EQ(lab::countOf(r.output, reason), 1) << r.output;
        EXPECT_TRUE(inOrder(errorLog(), {reason, "Web file not valid."}));
        EXPECT_EQ(r.output.find("Upgrade"), std::string::npos) << r.output;
    }
    EXPECT_EQ(lab::countOf(moduleLog(), "flash erased"), 1) << moduleLog();

    ASSERT_TRUE(enterPcNamespace());
    httplib::Client client("192.168.16.100", 80);
    const auto pages = readWebImage(smallWebImage(), WebLayout::Standard);
    ASSERT_TRUE(pages);
    for (const WebEntry& page : *pages) {
        const auto served = client.Get(page.path);
        ASSERT_TRUE(served) << page.path;
        EXPECT_EQ(served->status, 200) << page.path;
        EXPECT_EQ(served->body, std::string(page.content.begin(), page.content.end())) << page.path;
    }
    leavePcNamespace();
}

// Every fault of the virtual module, one module and one job each, run side by
// side: each ends with its exit code and its reason.
TEST_F(ProgramLab, EveryFaultOfTheModuleEndsWithItsReason)
{
    const std::string fwLastByte = std::to_string(expectedSize("fw.bin") - 1);
    struct FaultCase {
        std::string fault; // as ruvo-module's --fault takes it
        std::string image; // "web", "bin" or "bi2"
        int exitCode;
        std::string reason; // the start of the last line before the outcome
    };
    const std::string webDone = "Web file uploaded succesfully.";
    const FaultCase cases[] = {
        {"none", "web", 0, webDone},
        {"silent", "web", 1, "Time-out: no answer from the device on TCP port 8010"},
        {"late=300", "web", 0, webDone},
        {"badsum", "web", 0, webDone},
        {"split", "web", 0, webDone},
        {"double", "web", 0, webDone},
        {"unknownvar", "web", 1, "IP Packet error : Unknown variable"},
        {"refuse", "web", 1, "File upload error : WriteRefused"},
        {"drop=2", "web", 1, "Error of connection on TCP port 8004"},
        {"hang=2", "web", 1, "Time-out: no answer from the device on TCP port 8004"},
        {"reorder", "web", 0, webDone},
        {"flashver=1.0.2.10", "bin", 1, "Version error after upgrade."},
        {"i2ccorrupt", "bi2", 1, "Writing ERROR @ pos 15"},
        {"i2cerr=2", "bi2", 1, "I2C bus timeout (error = 2)."},
        {"readback=" + fwLastByte, "bin", 1, "Test => ERROR @ pos " + fwLastByte},
    };
    std::string config = "flash-ms = 300\ni2c = 0x50\n";
    std::vector<std::vector<std::string>> jobs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string ip = "192.168.16." + std::to_string(110 + i);
        config += "[module]\nip = " + ip + "\nfault = " + cases[i].fault + "\n";
        if (cases[i].image == "web")
            jobs.push_back({"-IP", ip, "-W", path("site.web")});
        else if (cases[i].image == "bin")
            jobs.push_back({"-IP", ip, "-B", path("fw.bin")});
        else
            jobs.push_back({"-IP", ip, "-I2CA", "80", "-B2", path("dev.bi2")});
    }
    writeText("faults.ini", config);
    ASSERT_TRUE(startModule({"--config", path("faults.ini")})) << moduleLog();
    const auto runs = sideBySide(jobs);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const FaultCase& c = cases[i];
        SCOPED_TRACE(c.fault);
        const std::string& output = runs[i].result.output;
        EXPECT_EQ(runs[i].result.exitCode, c.exitCode) << output;
        const auto [reason, outcome] = finalLines(output);
        EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason) << output;
        EXPECT_EQ(outcome, c.exitCode == 0 ? "Upgrade finished successfully." : "Upgrade failed.") << output;
    }
    // A read-back that differs in its last byte activates nothing.
    const std::string log = moduleLog();
    EXPECT_EQ(lab::countOf(log, "activated"), 1) << log; // the flashver module's, whose read-back was sound
    EXPECT_EQ(log.find("module 192.168.16." + std::to_string(110 + std::size(cases) - 1) + ": activated"),
        std::string::npos)
        << log;
}

// A module or an I2C device that needs longer than the fixed wait to install its
// firmware is waited for; one that never comes back fails at the bound.
TEST_F(ProgramLab, SlowDevicesAreWaitedForWithinTheBound)
{
    writeText("slow.ini", "[module]\nip = 192.168.16.100\nflash-ms = 25000\n"
                          "[module]\nip = 192.168.16.101\ni2c = 0x50:flashms=25000\n"
                          "[module]\nip = 192.168.16.102\nflash-ms = 600000\n"
                          "[module]\nip = 192.168.16.103\ni2c = 0x50:flashms=600000\n");
    ASSERT_TRUE(startModule({"--config", path("slow.ini")})) << moduleLog();
    const auto runs = sideBySide({{"-IP", "192.168.16.100", "-B", path("fw.bin")},
        {"-IP", "192.168.16.101", "-I2CA", "80", "-B2", path("dev.bi2")},
        {"-IP", "192.168.16.102", "-B", path("fw.bin")},
        {"-IP", "192.168.16.103", "-I2CA", "80", "-B2", path("dev.bi2")}});
    const std::string moduleWaiting = "Waiting for the module to come back\u2026";
    const std::string deviceWaiting = "Waiting for the I2C device to come back\u2026";
    const struct {
        const char* name;
        int exitCode;
        std::string waiting;
        std::string reason;
    } expected[] = {
        {"module back after 25 s", 0, moduleWaiting, "Read new firmware version."},
        {"device back after 25 s", 0, deviceWaiting, deviceWaiting},
        {"module never back", 1, moduleWaiting,
            "The module did not come back within 60 s. Last try: Error of connection on TCP port 8010"},
        {"device never back", 1, deviceWaiting,
            "The I2C device did not come back within 60 s. Last try: Error. Invalid answer from I2C device !"},
    };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const std::string& output = runs[i].result.output;
        EXPECT_EQ(runs[i].result.exitCode, expected[i].exitCode) << output;
        EXPECT_EQ(lab::countOf(output, expected[i].waiting), 1) << output;
        EXPECT_EQ(finalLines(output).first, expected[i].reason) << output;
        if (expected[i].exitCode != 0) {
            // The bound counts from the start of the flashing wait, a few seconds into the run.
            EXPECT_GE(runs[i].seconds, 60.0);
            EXPECT_LT(runs[i].seconds, 60.0 + 10.0);
        }
    }
}

// A web server that announces 4 GiB for the read-back and keeps streaming, or
// sends header line after header line: the read stops at once, the run fails as
// for a wrong length, nothing is activated, and the program's peak memory stays
// near its peak in a sound run.
TEST_F(ProgramLab, AReadBackThatNeverEndsIsCutAtTheImagesLength)
{
    const auto runs = lab::runAgainstEndlessAnswers(lab_, {"--flash-ms", "300"},
        reflasherCommand({"-IP", "192.168.16.100", "-B", path("fw.bin")}), files_.dir().string());
    ASSERT_TRUE(runs.problem.empty()) << runs.problem;
    ASSERT_EQ(runs.usual.exitCode, 0) << runs.usual.output;
    for (const auto& run : runs.endless) {
        SCOPED_TRACE(run.mode);
        const std::string& endless = run.result.output;
        EXPECT_EQ(run.result.exitCode, 1) << endless;
        EXPECT_EQ(finalLines(endless.substr(0, endless.rfind("peak memory:"))).first,
            "Test => ERROR : File length incorrect or connection problem.")
            << endless;
        EXPECT_EQ(moduleLog().find("activated"), std::string::npos) << moduleLog();
        // The upload, then a read-back cut at once: not ended by its 10 s time-out.
        EXPECT_LT(run.seconds, 20.0) << endless;
        EXPECT_TRUE(runs.peakNearUsual(run));
    }
}

} // namespace
