// The real engine (Qt sockets, timers, the HTTP read-back) against the virtual
// module in the lab: a full upgrade of all three images, a module that hangs in
// the middle of an upload, and a module still flashing when the fixed wait ends.
#include "labfixture.h"
#include "imagefolder.h"
#include "testimages.h"

#include <sstream>

using namespace ruvo;
using namespace ruvo::reflasher::test;

namespace {

// Keeps the engine's messages and its outcome in their order. Progress lines and the driver's
// "image:" and "report:" lines are dropped, so a test can compare the list exactly. The rfind with
// position 0 is a test for the prefix.
std::vector<std::string> messageLines(const std::string& output)
{
    std::vector<std::string> out;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("M ", 0) == 0 || line == "SUCCEEDED" || line == "FAILED")
            out.push_back(line);
    return out;
}

class EngineLab : public lab::LabFixture {
protected:
    void SetUp() override
    {
        LabFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        write("fw.bin", firmwareBytes(kModuleType, {2, 5, 2, 11}, {1, 0, 1, 0}, 20000));
        write("dev.bi2", firmwareBytes(kDeviceType, {1, 0, 1, 1}, {1, 0, 1, 0}, 3000));
        write("site.web", smallWebImage());
    }
    void write(const std::string& name, const ByteBuffer& bytes) { files_.write(name, bytes); }
    std::string path(const std::string& name) const { return files_.path(name); }

    // Puts the driver and the module's address in front; `options` must then be name and value
    // pairs, as the driver reads them two at a time.
    lab::CommandResult upgrade(std::vector<std::string> options)
    {
        options.insert(options.begin(), {RUVO_ENGINE_DRIVER, "192.168.16.100"});
        return runInPc(options);
    }

    // GoogleTest builds a new fixture for each test, so each one starts with an emptied folder and
    // removes it at its end.
    ImageFolder files_ {"ruvo-engine-lab-"};
};

TEST_F(EngineLab, UpgradesAllThreeImages)
{
    // The device sits at 0x50, the same address as the decimal 80 given to the driver below.
    ASSERT_TRUE(startModule({"--ip", "192.168.16.100", "--flash-ms", "1000", "--i2c", "0x50:flashms=1000"}))
        << moduleLog();
    const auto result = upgrade({"--bin", path("fw.bin"), "--web", path("site.web"), "--bi2", path("dev.bi2"),
        "--i2ca", "80"});
    EXPECT_EQ(result.exitCode, 0) << result.output << moduleLog();
    // The whole list is compared, so an additional, missing or reordered message fails the test.
    // It also fixes the order of the images: bin, then web, then the I2C device, whatever the
    // order of the options.
    EXPECT_EQ(messageLines(result.output),
        (std::vector<std::string> {"M Check actual firmware version.", "M Upload bin file.",
            "M Bin file uploaded succesfully.", "M Uploaded bin file check.", "M Test => OK", "M Activating bin file.",
            "M Reseting processor.", "M Flashing.", "M Read new firmware version.", "M Uploading web file.",
            "M Web file uploaded succesfully.", "M Check actual firmware version on I2C device.",
            "M Bi2 file uploaded succesfully.", "M Flashing I2C device.", "M Read new firmware I2C version.",
            "SUCCEEDED"}))
        << result.output;
}

TEST_F(EngineLab, AModuleThatHangsMidUploadEndsByTimeOut)
{
    // The fault makes the module fall silent during the upload, so only the engine's own time-out
    // can end this run.
    ASSERT_TRUE(startModule({"--ip", "192.168.16.100", "--fault", "hang=5"})) << moduleLog();
    const auto result = upgrade({"--web", path("site.web")});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    const auto lines = messageLines(result.output);
    // Without this stop, size() - 2 would wrap around for a shorter list and index far outside it.
    ASSERT_GE(lines.size(), 2u) << result.output;
    EXPECT_EQ(lines[lines.size() - 2], "M Time-out: no answer from the device on TCP port 8004") << result.output;
    EXPECT_EQ(lines.back(), "FAILED");
}

TEST_F(EngineLab, AModuleStillFlashingAfterTheFixedWaitIsWaitedFor)
{
    // 17 s outlasts the engine's fixed wait. The waiting message below is what tells this run from
    // the first test, where flashing takes 1 s and no such line appears.
    ASSERT_TRUE(startModule({"--ip", "192.168.16.100", "--flash-ms", "17000"})) << moduleLog();
    const auto result = upgrade({"--bin", path("fw.bin")});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const auto lines = messageLines(result.output);
    // The iterator end() - 4 below is valid only with at least four lines.
    ASSERT_GE(lines.size(), 4u) << result.output;
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
        (std::vector<std::string> {"M Flashing.", "M Waiting for the module to come back\u2026",
            "M Read new firmware version.", "SUCCEEDED"}))
        << result.output;
}

} // namespace
