// The lab itself: both subnets reach the modules' side, and teardown leaves nothing behind.
#include "labfixture.h"

using ruvo::lab::LabFixture;

TEST_F(LabFixture, BothSubnetsReachTheModulesSide)
{
    for (const char* peer : { "192.168.16.1", "10.16.0.1" }) {
        const auto r = runInPc({ "ping", "-c", "1", "-W", "1", peer });
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
}

TEST_F(LabFixture, ComputerHasNoDefaultRoute)
{
    const auto r = runInPc({ "ip", "-4", "route", "show", "default" });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "");
}

TEST_F(LabFixture, DownRemovesTheNamespacesAndMayBeRepeated)
{
    lab_.down();
    lab_.down();
    const auto list = ruvo::lab::runCommand({ "ip", "netns", "list" });
    EXPECT_EQ(list.output.find(lab_.name() + "-pc"), std::string::npos) << list.output;
    EXPECT_EQ(list.output.find(lab_.name() + "-mod"), std::string::npos) << list.output;
}
