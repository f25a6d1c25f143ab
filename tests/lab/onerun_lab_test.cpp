// One run per module, with the real programs in one lab for the suite: a second
// Reflasher batch run on a module that one is upgrading is refused at once and
// the first succeeds; so is ruvo-config set on a module a running ruvo-fleet
// upgrades. The module answers slowly, so the first run is still under way.
#include "labfixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

using namespace ruvo;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class OneRunLab : public lab::SuiteLabFixture {
protected:
    static void SetUpTestSuite()
    {
        // Each answer of these modules comes 300 ms late: a web image takes a few seconds.
        if (startSuiteLab("ruvo-onerun-lab", {"--fault", "late=300", "--ip", "192.168.16.110", "--ip", "192.168.16.111"}))
            ready_ = lab::runCommand({RUVO_SAMPLE_IMAGES_BIN, dir_.string()}).exitCode == 0;
    }

    // The program in the computer's namespace, without a display, with a home of the test's.
    static std::vector<std::string> command(const char* program, const std::vector<std::string>& args)
    {
        std::vector<std::string> argv {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
            "HOME=" + (dir_ / "home").string(), program};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    static std::future<lab::CommandResult> inBackground(std::vector<std::string> argv)
    {
        return std::async(std::launch::async, [argv = std::move(argv)] { return lab_->runInPc(argv); });
    }
    // The lock file a run holds for this address in the lab's computer namespace.
    static std::string lockFileOf(const std::string& ip)
    {
        struct stat ns {};
        ::stat(("/run/netns/" + lab_->name() + "-pc").c_str(), &ns);
        return "/run/lock/ruvo-tcp." + std::to_string(ns.st_ino) + ".ip-" + ip + ".lock";
    }
    static bool waitFor(const std::string& file)
    {
        for (int i = 0; i < 200 && !fs::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return fs::exists(file);
    }
    static std::string image() { return (dir_ / "site.web").string(); }

};

TEST_F(OneRunLab, ASecondReflasherOnTheSameModuleIsRefusedAtOnce)
{
    auto first = inBackground(command(RUVO_REFLASHER_BIN, {"-IP", "192.168.16.110", "-W", image()}));
    ASSERT_TRUE(waitFor(lockFileOf("192.168.16.110")));
    const auto start = Clock::now();
    const auto second = lab_->runInPc(command(RUVO_REFLASHER_BIN, {"-IP", "192.168.16.110", "-W", image()}));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(second.exitCode, 1) << second.output;
    EXPECT_NE(second.output.find("192.168.16.110: in use by reflasher (PID "), std::string::npos) << second.output;
    EXPECT_NE(second.output.find(") on this computer: one run per module at a time"), std::string::npos);
    EXPECT_EQ(second.output.find("Uploading"), std::string::npos) << "the second run sent nothing";
    std::printf("the second run was refused after %.2f s\n", seconds);

    const auto firstResult = first.get();
    EXPECT_EQ(firstResult.exitCode, 0) << firstResult.output;
    EXPECT_NE(firstResult.output.find("Upgrade finished successfully."), std::string::npos) << firstResult.output;
    EXPECT_EQ(lab::countOf(lab_->moduleLog(), "192.168.16.110: flash erased"), 1) << lab_->moduleLog();
    EXPECT_FALSE(fs::exists(lockFileOf("192.168.16.110"))) << "the lock goes with the run";
}

TEST_F(OneRunLab, RuvoConfigSetIsRefusedWhileTheFleetUpgradesTheModule)
{
    auto fleet = inBackground(command(RUVO_FLEET_BIN, {"192.168.16.111", "--web", image(), "--plain"}));
    ASSERT_TRUE(waitFor(lockFileOf("192.168.16.111")));
    std::ofstream(dir_ / "name.json") << R"({"settings": {"name": "Meanwhile"}})";
    const auto set = lab_->runInPc(command(RUVO_CONFIG_BIN, {"set", "192.168.16.111", (dir_ / "name.json").string()}));
    EXPECT_EQ(set.exitCode, 1) << set.output;
    EXPECT_NE(set.output.find("ruvo-config: 192.168.16.111: in use by ruvo-fleet (PID "), std::string::npos) << set.output;

    const auto fleetResult = fleet.get();
    EXPECT_EQ(fleetResult.exitCode, 0) << fleetResult.output;
    EXPECT_NE(fleetResult.output.find("Summary: 1 upgraded"), std::string::npos) << fleetResult.output;
    // Once the fleet has ended, the same set goes through.
    const auto after = lab_->runInPc(command(RUVO_CONFIG_BIN, {"set", "192.168.16.111", (dir_ / "name.json").string()}));
    EXPECT_EQ(after.exitCode, 0) << after.output;
}

} // namespace
