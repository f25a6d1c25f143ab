// The built reflasher program in batch mode inside the lab, against the virtual
// module: a full upgrade of all three images, an upgrade the module's type
// refuses, and a start refused because nobody answers the ping. Judged by the
// exit code, the lines on standard error and the error log.
#include "labfixture.h"
#include "imagefolder.h"
#include "testimages.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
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
        ASSERT_TRUE(startModule({"--flash-ms", "300", "--i2c", "0x50"}));
    }
    void write(const std::string& name, const ByteBuffer& bytes) { files_.write(name, bytes); }
    std::string path(const std::string& name) const { return files_.path(name); }

    // The program in the computer's namespace, without a display, HOME in the test's folder.
    lab::CommandResult reflasher(const std::vector<std::string>& args)
    {
        std::filesystem::remove(files_.dir() / "home" / "Varnok_Data" / "Error_Varnok - Firmware upgrader.log");
        std::vector<std::string> argv {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
            "HOME=" + (files_.dir() / "home").string(), RUVO_REFLASHER_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        return runInPc(argv);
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
        const std::string log = errorLog();
        EXPECT_TRUE(inOrder(log, {"Batch mode started on IP 192.168.16.100"}));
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

TEST_F(ProgramLab, ASignalDuringTheUploadEndsTheBatchWithTheCutStepNamed)
{
    // The module stops answering after its fifth block, so the run sits in the upload.
    lab_.down();
    ASSERT_TRUE(lab_.up());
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

} // namespace
