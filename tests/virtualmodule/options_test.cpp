// Command line and configuration file of ruvo-module.
#include "virtualmodule/options.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::vmod;

namespace {

// Drops the error text, so a refusal shows only as an empty optional. Tests that look at the text
// call parseOptions themselves.
std::optional<ProgramOptions> parse(std::vector<std::string> args)
{
    std::string error;
    return parseOptions(args, error);
}

} // namespace

TEST(VirtualModuleOptions, ModulesAndTheirDefaults)
{
    auto o = parse({});
    ASSERT_TRUE(o);
    // Without any --ip there is still exactly one module. The ASSERT guards the indexing below.
    ASSERT_EQ(o->modules.size(), 1u);
    EXPECT_EQ(o->modules[0].ip, (Ip4 { 192, 168, 16, 100 }));
    EXPECT_EQ(o->ports.control, 8010);

    // Options before the first --ip apply to every module, after it to that module only.
    o = parse({ "--fault", "late=600", "--ip", "192.168.16.100", "--name", "First", "--ip", "10.16.0.7", "--type", "box" });
    ASSERT_TRUE(o);
    ASSERT_EQ(o->modules.size(), 2u);
    EXPECT_EQ(o->modules[0].name, "First");
    EXPECT_EQ(o->modules[1].name, "");
    // The first module got no --type, so this is the default value; "box" on the second one stands
    // for 0x00080002.
    EXPECT_EQ(o->modules[0].type, 0x00010002u);
    EXPECT_EQ(o->modules[1].type, 0x00080002u);
    EXPECT_EQ(o->modules[0].faults.lateMs, 600);
    EXPECT_EQ(o->modules[1].faults.lateMs, 600);

    o = parse({ "--count", "300", "--base-ip", "192.168.16.200" });
    ASSERT_TRUE(o);
    ASSERT_EQ(o->modules.size(), 300u);
    // Addresses count up across byte borders: 200 + 55 is 255 in the last byte, while 200 + 56 =
    // 256 carries into the third byte and gives 17.0.
    EXPECT_EQ(o->modules[55].ip, (Ip4 { 192, 168, 16, 255 }));
    EXPECT_EQ(o->modules[56].ip, (Ip4 { 192, 168, 17, 0 }));
    // No --mac was given, so the modules must still end up with different addresses of their own.
    EXPECT_NE(o->modules[0].effectiveMac(), o->modules[1].effectiveMac());

    o = parse({ "--port-offset", "20000", "--bind", "127.0.0.1", "--http-port", "8080" });
    ASSERT_TRUE(o);
    // The default port 7010 plus the offset of 20000.
    EXPECT_EQ(o->ports.udp, 27010);
    EXPECT_EQ(o->ports.http, 28080); // explicit ports are shifted too
    EXPECT_EQ(o->bindAddress, "127.0.0.1");
}

TEST(VirtualModuleOptions, VersionsInBothWordForms)
{
    struct Case {
        std::vector<std::string> args;
        VersionBytes expected;
    };
    // With a hardware version the bytes are hardware then firmware, two each; --fw alone takes
    // hardware 1.0. With "--hw none" the firmware fills the whole word as two 16-bit numbers, so
    // 2.261 becomes 0, 2, 1, 5 because 261 = 1 * 256 + 5. The rows give --hw and --fw in both
    // orders, as the order must not matter.
    const Case cases[] = {
        { { "--fw", "2.14" }, { 1, 0, 2, 14 } },
        { { "--hw", "3.1", "--fw", "1.5" }, { 3, 1, 1, 5 } },
        { { "--hw", "none", "--fw", "2.261" }, { 0, 2, 1, 5 } },
        { { "--fw", "2.14", "--hw", "none" }, { 0, 2, 0, 14 } },
        { { "--version-word", "0x0102030A" }, { 1, 2, 3, 10 } },
        { { "--version-word", "0.3.0.9" }, { 0, 3, 0, 9 } },
    };
    for (const Case& c : cases) {
        const auto o = parse(c.args);
        ASSERT_TRUE(o) << c.args[0];
        EXPECT_EQ(o->modules[0].version, c.expected) << c.args[0] << " " << c.args[1];
    }
}

TEST(VirtualModuleOptions, FaultsI2CDevicesAndTypes)
{
    // There is no --ip here, so everything lands on the single default module. Repeated --fault
    // options add up instead of replacing each other, which is why drop=3 and hang=4 are both
    // found below.
    const auto o = parse({ "--fault", "split", "--fault", "drop=3", "--fault", "flashver=1.0.9.9", "--fault", "refuse",
                           "--fault", "i2cerr=2", "--fault", "hang=4", "--fault", "reorder", "--fault", "readback=20001",
                           "--fault", "brick", "--fault", "flowoff",
                           "--i2c", "0x50:type=0x00300002,fw=1.3,name=Sensor,flashms=50",
                           "--i2c", "82", "--type", "1.3" });
    ASSERT_TRUE(o);
    const ModuleConfig& m = o->modules[0];
    EXPECT_TRUE(m.faults.split);
    EXPECT_EQ(m.faults.dropAfterBlocks, 3);
    EXPECT_EQ(m.faults.hangAfterBlocks, 4);
    EXPECT_TRUE(m.faults.reorder);
    EXPECT_FALSE(m.faults.noAnswer);
    EXPECT_EQ(m.faults.versionAfterFlash, (VersionBytes { 1, 0, 9, 9 }));
    // "refuse" without a value falls back to this status name.
    EXPECT_EQ(m.faults.refusedStatus, "WriteRefused");
    EXPECT_EQ(m.faults.i2cBusError, 2);
    EXPECT_EQ(m.faults.readBackCorrupt, 20001u);
    EXPECT_TRUE(m.faults.brick);
    EXPECT_TRUE(m.faults.flowOff);
    ASSERT_EQ(m.i2cDevices.size(), 2u);
    EXPECT_EQ(m.i2cDevices[0].address, 0x50);
    EXPECT_EQ(m.i2cDevices[0].type, 0x00300002u);
    // The firmware version alone gets hardware 1.0 in front, as it does for a module.
    EXPECT_EQ(m.i2cDevices[0].version, (VersionBytes { 1, 0, 1, 3 }));
    EXPECT_EQ(m.i2cDevices[0].name, "Sensor");
    EXPECT_EQ(m.i2cDevices[0].flashMs, 50);
    // Device addresses may be decimal as well as hexadecimal; 82 is 0x52.
    EXPECT_EQ(m.i2cDevices[1].address, 82);
    // A dotted type puts its first number in the upper 16 bits and its second in the lower 16, so
    // 1.3 is 0x00010003.
    EXPECT_EQ(m.type, 0x00010003u);
}

TEST(VirtualModuleOptions, SilentMutesAndNoneClearsTheFaultsGivenBefore)
{
    // Faults before the first --ip apply to every module; "none" takes them off one module.
    const auto o = parse({ "--fault", "silent", "--fault", "late=200", "--ip", "10.0.0.1", "--ip", "10.0.0.2", "--fault",
                           "none", "--ip", "10.0.0.3", "--fault", "none", "--fault", "badsum" });
    ASSERT_TRUE(o);
    ASSERT_EQ(o->modules.size(), 3u);
    EXPECT_TRUE(o->modules[0].faults.noAnswer);
    EXPECT_EQ(o->modules[0].faults.lateMs, 200);
    EXPECT_FALSE(o->modules[1].faults.any());
    Faults onlyBadsum;
    onlyBadsum.badChecksum = true;
    // Compares the whole set, so this also proves that the earlier silent and late=200 are gone.
    // Only what follows "none" counts.
    EXPECT_EQ(o->modules[2].faults, onlyBadsum);
}

TEST(VirtualModuleOptions, RefusesWhatItDoesNotUnderstand)
{
    const std::vector<std::vector<std::string>> bad = {
        { "--ip", "192.168.16" },
        { "--ip", "10.0.0.1", "--ip", "10.0.0.1" },
        { "--ip", "10.0.0.1", "--mac", "00-01-02-03-04-05", "--ip", "10.0.0.2", "--mac", "00:01:02:03:04:05" },
        { "--fault", "late" },
        { "--fault", "late=0" },
        { "--fault", "split=1" },
        { "--fault", "bogus" },
        { "--fault", "hang" },
        { "--fault", "hang=0" },
        { "--fault", "reorder=1" },
        { "--fault", "readback" },
        { "--fault", "readback=x" },
        { "--fault", "silent=1" },
        { "--fault", "brick=1" },
        { "--fault", "flowoff=1" },
        { "--fault", "none=1" },
        { "--i2c", "128" },
        { "--i2c", "0x50", "--i2c", "80" },
        { "--i2c", "0x50:colour=red" },
        { "--name", "seventeen chars!!" },
        { "--hw", "0.1" },
        { "--count", "0" },
        { "--count", "3", "--base-ip", "255.255.255.254" },
        { "--port-offset", "60000" },
        { "--type" },
        { "stray" },
        { "--frobnicate", "1" },
        { "--config", "/nonexistent/ruvo-module.ini" },
    };
    for (const auto& args : bad) {
        // Fresh for each row, so a message left by an earlier row cannot satisfy the check for a
        // non-empty text.
        std::string error;
        EXPECT_FALSE(parseOptions(args, error)) << args[0] << (args.size() > 1 ? " " + args[1] : "");
        EXPECT_FALSE(error.empty());
    }
}

TEST(VirtualModuleOptions, ConfigurationFileStandsForOptions)
{
    // The line before the first section applies to both modules. In the second section type stands
    // before ip and must still reach that module, although on a command line it would belong to
    // the module named before.
    const std::string text = R"(# two modules
flash-ms = 1000
[module]
ip = 192.168.16.100
name = Lab one
i2c = 0x50:fw=1.2
[module]
type = box
ip = 10.16.0.9
fault = late=250
)";
    std::string error;
    // The file is first turned into command line arguments and then goes through the same parser
    // as real options.
    const auto args = configFileOptions(text, error);
    ASSERT_TRUE(args) << error;
    const auto o = parseOptions(*args, error);
    ASSERT_TRUE(o) << error;
    ASSERT_EQ(o->modules.size(), 2u);
    EXPECT_EQ(o->modules[0].name, "Lab one");
    EXPECT_EQ(o->modules[0].i2cDevices.size(), 1u);
    EXPECT_EQ(o->modules[1].ip, (Ip4 { 10, 16, 0, 9 }));
    EXPECT_EQ(o->modules[1].type, 0x00080002u);
    EXPECT_EQ(o->modules[1].faults.lateMs, 250);
    EXPECT_EQ(o->modules[0].flashMs, 1000);
    EXPECT_EQ(o->modules[1].flashMs, 1000);

    // A section without an ip is refused, and so is a section of an unknown name.
    EXPECT_FALSE(configFileOptions("[module]\nname = x\n", error));
    EXPECT_FALSE(configFileOptions("[network]\n", error));
}
