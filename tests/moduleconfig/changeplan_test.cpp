// The change plan: only what differs is written, with the requests Setbench's
// buttons send; the address change goes last by MAC address; a module of the
// wrong type or kind is refused before anything is planned.
#include "moduleconfig/changeplan.h"

#include "discovery/requests.h"
#include "protocol/requests.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ruvo;
using namespace ruvo::moduleconfig;

namespace {

// A module as its answers describe it: DB 1.2 with lines 1-8 inputs, line 9 an output that is on.
SettingsReading dbModule(std::uint32_t type = 0x00010002)
{
    SettingsReading r;
    // The answer is a chain of variable numbers, each followed by its value: 0x11 the MAC address,
    // 0x12 the IP address, 0x13 the mask, 0x14 the timeout, 0x15 the name padded with spaces, 0x16
    // the UART byte, 0x00 the type. The type goes most significant byte first, so 0x00010002
    // becomes 00 01 00 02.
    const ByteBuffer settings {0x01, 1, 0, 2, 10, 0x11, 2, 0x52, 0xC0, 0xA8, 0x10, 0x64, 0x12, 192, 168, 16, 100,
        0x13, 255, 255, 255, 0, 0x14, 60, 0x15, 'R', 'U', 'V', 'O', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
        ' ', ' ', 0x16, 0x05, 0x00, static_cast<std::uint8_t>(type >> 24), static_cast<std::uint8_t>(type >> 16),
        static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type)};
    // Taking an answer returns an error text, empty on success. This is EXPECT because the ASSERT
    // macros return without a value, which does not compile in a function that returns one.
    EXPECT_EQ(r.takeSettingsAnswer(settings), "");
    if (r.kind() == ModuleKind::Db) {
        EXPECT_EQ(r.takeIoAnswer(ByteBuffer {0x20, 0xFF, 0x21, 0x00, 0x27, 0x00, 0x28, 0x01, 0x29, 0x07, 0x2A, 0x00}), "");
    }
    return r;
}

} // namespace

TEST(ChangePlan, ReadingTakesEveryValue)
{
    const SettingsReading r = dbModule();
    EXPECT_EQ(r.identity().type, 0x00010002u);
    EXPECT_EQ(r.settings().name, QStringLiteral("RUVO")); // pad spaces are not part of the name
    EXPECT_EQ(r.settings().baudIndex, 5);
    EXPECT_EQ(r.settings().lineInput[0], true);
    EXPECT_EQ(r.settings().lineInput[8], false);
    EXPECT_EQ(r.settings().lineState[8], true);
    SettingsReading cut;
    // Variable 14 is complete, but the name in 15 ends after one byte. The cut is reported, not
    // the variables that are absent as well.
    EXPECT_EQ(cut.takeSettingsAnswer(ByteBuffer {0x14, 60, 0x15, 'A'}), "the module's answer is cut short inside variable 15");
    SettingsReading partial;
    // Well formed but incomplete: the missing variables are listed in hexadecimal, in ascending
    // order, and 14 is left out because it was there.
    EXPECT_EQ(partial.takeSettingsAnswer(ByteBuffer {0x14, 60}),
        "the module's answer lacks the variables 00, 01, 11, 12, 13, 15, 16");
}

TEST(ChangePlan, WritesOnlyWhatDiffersWithSetbenchsRequests)
{
    ModuleSettings wanted;
    wanted.name = QStringLiteral("RUVO"); // as it is
    wanted.tcpTimeout = 120;
    wanted.flowControl = true;
    wanted.lineInput[1] = false; // line 2 becomes an output ...
    wanted.lineState[1] = true;  // ... that is on
    const ChangePlan plan = planChanges(wanted, dbModule(), 0x00010002);
    ASSERT_EQ(plan.refusal, "");
    const std::vector<Difference> expected {{"tcpTimeout", "60", "120"}, {"flowControl", "false", "true"},
        {"ioLines.2.input", "true", "false"}, {"ioLines.2.state", "false", "true"}};
    EXPECT_EQ(plan.differences, expected);
    // The I/O request carries the masks of the whole module, so bits the file does not name come
    // from the reading: direction FF with bit 1 cleared gives FD.
    protocol::DbIoMasks masks;
    masks.direction1 = 0xFD; // line 2 now an output
    masks.state1 = 0x02;
    masks.state2 = 0x01;     // line 9 keeps its state
    masks.direction3 = 0x07;
    const std::vector<ByteBuffer> writes {protocol::tcpTimeoutWriteRequest(120), protocol::uartWriteRequest(0x85),
        protocol::dbIoWriteRequest(masks)};
    EXPECT_EQ(plan.writes, writes);
    EXPECT_FALSE(plan.moves);
}

TEST(ChangePlan, AddressAndMaskGoByMacAddress)
{
    ModuleSettings wanted;
    wanted.mask = Ip4 {255, 255, 0, 0};
    const ChangePlan plan = planChanges(wanted, dbModule(), std::nullopt);
    ASSERT_TRUE(plan.moves);
    EXPECT_TRUE(plan.writes.empty());
    EXPECT_EQ(plan.newIp, (Ip4 {192, 168, 16, 100})); // the address stays, the mask changes
    // The request carries address and mask together, so the address that was read fills in for the
    // one the file leaves out. The MAC address is the value of variable 11.
    EXPECT_EQ(plan.addressChange,
        discovery::changeIpRequest({0x02, 0x52, 0xC0, 0xA8, 0x10, 0x64}, {192, 168, 16, 100}, {255, 255, 0, 0}));
}

TEST(ChangePlan, RefusesWhatTheModuleCannotTake)
{
    ModuleSettings box;
    box.analogThreshold = 20;
    ModuleSettings inputState;
    inputState.lineState[0] = true; // line 1 is an input on the module
    const struct {
        ModuleSettings wanted;
        std::optional<std::uint32_t> type;
        const char* refusal;
    } cases[] = {
        {{}, 0x00080002, "type mismatch: the settings are for type 8.2 modules, this one is 1.2"},
        {box, std::nullopt, "the settings hold a threshold or outputs, which only BOX modules have; this one is type 1.2"},
        {inputState, std::nullopt, "ioLines.1.state: line 1 is an input on this module"},
    };
    for (const auto& c : cases) {
        const ChangePlan plan = planChanges(c.wanted, dbModule(), c.type);
        // Searching backwards from position 0 can match just at the start, so this checks a prefix
        // and leaves the rest of the text free.
        EXPECT_EQ(plan.refusal.rfind(c.refusal, 0), 0u) << plan.refusal;
        EXPECT_TRUE(plan.writes.empty());
    }
}

TEST(ChangePlan, TheReadBackIsCheckedForEverySettingNotOnlyTheFilesKeys)
{
    const ModuleSettings before = dbModule().settings();
    ModuleSettings baud;
    baud.baudIndex = 3; // 38400 bit/s
    ModuleSettings timeout;
    timeout.tcpTimeout = 120;
    ModuleSettings move;
    move.ip = Ip4 {192, 168, 16, 150};
    using Change = std::function<void(ModuleSettings&)>;
    // A mismatch holds the key, the value read back, the value expected and whether the file names
    // the key. An input's level comes from outside, so its change is no mismatch; an output's
    // state is one.
    const struct {
        const char* what;
        ModuleSettings wanted;
        Change readBack; // applied to `before` overlaid with `wanted`
        std::vector<ReadBackMismatch> mismatches;
    } cases[] = {
        {"as asked", baud, [](ModuleSettings&) {}, {}},
        {"flow control turned on with the baud rate", baud, [](ModuleSettings& s) { s.flowControl = true; },
            {{"flowControl", "true", "false", false}}},
        {"baud rate kept", baud, [](ModuleSettings& s) { s.baudIndex = 5; }, {{"baudRate", "115200", "38400", true}}},
        {"an input line's level changed", timeout, [](ModuleSettings& s) { s.lineState[0] = true; }, {}},
        {"an output line turned off", timeout, [](ModuleSettings& s) { s.lineState[8] = false; },
            {{"ioLines.9.state", "false", "true", false}}},
        {"the address moves only later", move, [&](ModuleSettings& s) { s.ip = before.ip; }, {}},
        {"the mask changed by a write", timeout, [](ModuleSettings& s) { s.mask = Ip4 {255, 255, 0, 0}; },
            {{"mask", "255.255.0.0", "255.255.255.0", false}}},
    };
    for (const auto& c : cases) {
        // The overlay is what a module that obeyed would answer; the row's function then spoils
        // one value of it.
        ModuleSettings readBack = overlay(before, c.wanted);
        c.readBack(readBack);
        EXPECT_EQ(readBackMismatches(before, c.wanted, readBack), c.mismatches) << c.what;
    }
    EXPECT_EQ(mismatchText({"flowControl", "true", "false", false}),
        "flowControl is true, not false (the file does not name it)");
    EXPECT_EQ(mismatchText({"baudRate", "115200", "38400", true}), "baudRate is 115200, not 38400");
}
