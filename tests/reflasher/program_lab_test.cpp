// The built reflasher program in batch mode inside the lab, against the virtual
// module: a full upgrade of all three images, an upgrade the module's type
// refuses, and a start refused because nobody answers the ping. Judged by the
// exit code, the lines on standard error and the error log.
#include "labfixture.h"
#include "imagefolder.h"
#include "testimages.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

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

} // namespace
