// Variable reads and writes on the control port and over UDP: items in request
// order, the widths of each model, the settings commands and the reset.
#include "testsupport.h"

#include "protocol/requests.h"
#include "protocol/variables.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::protocol;
using namespace ruvo::vmod;
using namespace ruvo::vmod::test;

namespace {

// Walks answer items with the widths a tool would use for `model`; empty on a malformed answer.
std::vector<std::pair<std::uint8_t, ByteBuffer>> items(const ByteBuffer& data, Model model)
{
    // An item is an id byte and then as many value bytes as the id has for this model, with no
    // length of its own. The walk therefore needs the right model: id 0x20 takes one byte on a DB
    // and four on a BOX. Data without items gives the same empty list as a malformed answer.
    std::vector<std::pair<std::uint8_t, ByteBuffer>> out;
    std::size_t at = 0;
    while (at < data.size()) {
        const std::uint8_t id = data[at++];
        const auto width = variableWidth(id, model);
        // An id without a width hides where the next item starts, so the walk has to give up. The
        // position is never beyond the size, so the subtraction can't wrap.
        if (!width || data.size() - at < *width)
            return {};
        out.emplace_back(id, ByteBuffer(data.begin() + static_cast<std::ptrdiff_t>(at),
                                        data.begin() + static_cast<std::ptrdiff_t>(at + *width)));
        at += *width;
    }
    return out;
}

std::vector<std::uint8_t> idsOf(const std::vector<std::pair<std::uint8_t, ByteBuffer>>& list)
{
    std::vector<std::uint8_t> ids;
    for (const auto& [id, value] : list)
        ids.push_back(id);
    return ids;
}

} // namespace

TEST(VirtualModuleVariables, ReadAnswersEveryIdInRequestOrderWithTheModelsWidths)
{
    struct Case {
        const char* what;
        std::uint32_t type;
        Model model;
        ByteBuffer request;
    };
    // The upper half of the type word goes with the model, 0x0001 with DB and 0x0008 with BOX. The
    // two columns have to agree, or the answer is walked with the wrong widths.
    const Case cases[] = {
        { "actual settings, DB", 0x00010002, Model::DB, readActualSettingsRequest() },
        { "DB read", 0x00010002, Model::DB, dbReadRequest() },
        { "BOX read", 0x00080002, Model::BOX, boxReadRequest() },
        { "supply, BOX", 0x00080000, Model::BOX, supplyReadRequest() },
        { "discovery on a reduced DB", 0x00010000, Model::DB, discoveryRequest() },
    };
    for (const Case& c : cases) {
        FakeClock clock;
        ModuleConfig cfg = dbModule();
        cfg.type = c.type;
        VirtualModule m(cfg, clock.clock());
        const auto answers = ask(m, c.request, Port::Control);
        ASSERT_EQ(answers.size(), 1u) << c.what;
        EXPECT_EQ(answers[0].function, fn::ReadAnswer) << c.what;
        const auto request = parseFrame(c.request);
        const auto list = items(answers[0].data, c.model);
        EXPECT_EQ(idsOf(list), request->data) << c.what;
    }
}

TEST(VirtualModuleVariables, ReorderFaultReversesTheItemsOfReadAnswersOnly)
{
    FakeClock clock;
    ModuleConfig cfg = dbModule();
    cfg.faults.reorder = true;
    VirtualModule m(cfg, clock.clock());
    const auto request = parseFrame(discoveryRequest());
    // The discovery request ends with 0x15, the name, so the reversed list begins with it, which
    // the name check below counts on.
    ByteBuffer reversedIds(request->data.rbegin(), request->data.rend());
    for (Port port : { Port::Udp, Port::Control }) {
        const auto answers = ask(m, discoveryRequest(), port);
        ASSERT_EQ(answers.size(), 1u);
        const auto list = items(answers[0].data, Model::DB);
        EXPECT_EQ(idsOf(list), reversedIds);
        // The values stay whole: the name item, now first, still carries the name.
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(std::string(list[0].second.begin(), list[0].second.begin() + 5), "Bench");
    }
    // Write answers keep the order of the request.
    const auto write = ask(m, *buildWriteRequest({ { 0x14, { 0x03 } }, { 0x16, { 0x07 } } }), Port::Control);
    ASSERT_EQ(write.size(), 1u);
    EXPECT_EQ(write[0].data, (ByteBuffer { 0x14, 0x03, 0x16, 0x07 }));
}

TEST(VirtualModuleVariables, DiscoveryAnswerCarriesTheModulesIdentity)
{
    FakeClock clock;
    ModuleConfig cfg = dbModule();
    cfg.type = 0x00010000;
    cfg.version = { 0, 2, 0, 10 }; // older firmware-only form
    VirtualModule m(cfg, clock.clock());
    const auto answers = ask(m, discoveryRequest(), Port::Udp);
    ASSERT_EQ(answers.size(), 1u);
    // Four items: 0x00 with the 4-byte type, 0x11 with the 6-byte MAC address, 0x01 with the
    // 4-byte version and 0x15 with the name. The name fills 16 characters, so the 5 of Bench are
    // followed by 11 spaces.
    const ByteBuffer expected = { 0x00, 0x00, 0x01, 0x00, 0x00, 0x11, 0x00, 0x0B, 0x2A, 0x01, 0x02, 0x0F, 0x01,
                                  0x00, 0x02, 0x00, 0x0A, 0x15, 'B', 'e', 'n', 'c', 'h', ' ', ' ', ' ', ' ', ' ',
                                  ' ', ' ', ' ', ' ', ' ', ' ' };
    EXPECT_EQ(answers[0].data, expected);
}

TEST(VirtualModuleVariables, UnknownIdsAndCommandsAreLeftOutOfReadAnswers)
{
    FakeClock clock;
    VirtualModule m(dbModule(), clock.clock());
    const auto answers = ask(m, *buildReadRequest(ByteBuffer { 0x14, 0x17, 0x03, 0x40, 0x16 }), Port::Control);
    ASSERT_EQ(answers.size(), 1u);
    // 0x17, 0x03 and 0x40 leave no trace, not even their id. 0x14 and 0x16 show the values of a
    // fresh module, 0 and 5.
    EXPECT_EQ(answers[0].data, (ByteBuffer { 0x14, 0x00, 0x16, 0x05 }));
}

TEST(VirtualModuleVariables, WrittenValuesAreAnsweredAndReadBack)
{
    struct Case {
        const char* what;
        std::uint32_t type;
        std::vector<WriteItem> write;
        ByteBuffer readIds;
        ByteBuffer expectedRead;
    };
    // 0x29 keeps its three lowest bits, so 0xFF written reads back as 0x07. Ids 0x20 and 0x21 are
    // one byte wide on a DB but four and two on a BOX, so the values in a row have to fit its
    // type.
    const Case cases[] = {
        { "uart and time-out", 0x00010002, { { 0x16, { 0x85 } }, { 0x14, { 30 } } }, { 0x16, 0x14 },
          { 0x16, 0x85, 0x14, 30 } },
        { "DB I/O lines", 0x00010002,
          { { 0x20, { 0x0F } }, { 0x21, { 0x05 } }, { 0x27, { 0xF0 } }, { 0x28, { 0x11 } }, { 0x29, { 0xFF } },
            { 0x2A, { 0x03 } } },
          { 0x20, 0x21, 0x27, 0x28, 0x29, 0x2A },
          { 0x20, 0x0F, 0x21, 0x05, 0x27, 0xF0, 0x28, 0x11, 0x29, 0x07, 0x2A, 0x03 } },
        { "BOX threshold and outputs", 0x00080002, { { 0x20, { 0, 4, 0, 0 } }, { 0x21, { 0x80, 0x01 } } },
          { 0x20, 0x21 }, { 0x20, 0, 4, 0, 0, 0x21, 0x80, 0x01 } },
        { "read-only type is kept", 0x00010002, { { 0x00, { 0, 8, 0, 2 } } }, { 0x00 }, { 0x00, 0, 1, 0, 2 } },
    };
    for (const Case& c : cases) {
        FakeClock clock;
        ModuleConfig cfg = dbModule();
        cfg.type = c.type;
        VirtualModule m(cfg, clock.clock());
        const auto written = ask(m, *buildWriteRequest(c.write), Port::Control);
        // A write answer comes even when the module takes nothing over, as in the row for the
        // type; the read that follows shows what was kept.
        ASSERT_EQ(written.size(), 1u) << c.what;
        EXPECT_EQ(written[0].function, fn::WriteAnswer) << c.what;
        const auto read = ask(m, *buildReadRequest(c.readIds), Port::Control);
        ASSERT_EQ(read.size(), 1u) << c.what;
        EXPECT_EQ(read[0].data, c.expectedRead) << c.what;
    }
}

TEST(VirtualModuleVariables, BoxInputStatesFollowTheThreshold)
{
    FakeClock clock;
    ModuleConfig cfg = dbModule();
    cfg.type = 0x00080002;
    // The values count 1/65536 V, and entry n belongs to input n + 1.
    cfg.boxInputs[0] = 0x00030000; // 3 V
    cfg.boxInputs[5] = 0x00010000; // 1 V
    cfg.boxInputs[15] = 0x00050000;
    VirtualModule m(cfg, clock.clock());
    ask(m, boxWriteRequest(0x00020000, 0), Port::Control); // threshold 2 V
    auto answer = ask(m, *buildReadRequest(ByteBuffer { 0x23 }), Port::Control);
    ASSERT_EQ(answer.size(), 1u);
    // The two value bytes form a word, high byte first, with input 1 in bit 0. Inputs 1 and 16 lie
    // above 2 V, which gives 0x8001.
    EXPECT_EQ(answer[0].data, (ByteBuffer { 0x23, 0x80, 0x01 }));
    ask(m, boxWriteRequest(0x00008000, 0), Port::Control); // 0.5 V: input 6 is above it too
    answer = ask(m, *buildReadRequest(ByteBuffer { 0x23 }), Port::Control);
    // Input 6 adds bit 5, so 0x8001 becomes 0x8021 although no input has changed: the states
    // follow the threshold in force.
    EXPECT_EQ(answer[0].data, (ByteBuffer { 0x23, 0x80, 0x21 }));
}

TEST(VirtualModuleVariables, SettingsCommandsSaveAndRestore)
{
    FakeClock clock;
    VirtualModule m(dbModule(), clock.clock());
    const ByteBuffer readName = *buildReadRequest(ByteBuffer { 0x15 });
    // Asks the module anew at each call and skips the id byte in front of the name. Without an
    // answer, at(0) throws and the test fails.
    auto nameNow = [&] {
        const auto a = ask(m, readName, Port::Control);
        return std::string(a.at(0).data.begin() + 1, a.at(0).data.end());
    };
    // The save has to fall between the two name writes. It keeps Saved while the module goes on to
    // Changed, so the two restores lead to different names; the factory one brings back the name
    // from the configuration.
    ask(m, nameWriteRequest("Saved"), Port::Control);
    const auto saved = ask(m, saveUserSettingsRequest(), Port::Control);
    ASSERT_EQ(saved.size(), 1u);
    // The answer to a command holds the settings in force, no command id (a tool would not know it).
    EXPECT_EQ(idsOf(items(saved[0].data, Model::DB)), (std::vector<std::uint8_t> { 0x12, 0x13, 0x14, 0x15, 0x16 }));
    ask(m, nameWriteRequest("Changed"), Port::Control);
    EXPECT_EQ(nameNow(), "Changed         ");
    ask(m, restoreUserSettingsRequest(), Port::Control);
    EXPECT_EQ(nameNow(), "Saved           ");
    ask(m, restoreFactorySettingsRequest(), Port::Control);
    EXPECT_EQ(nameNow(), "Bench           ");
}

TEST(VirtualModuleVariables, MalformedWritesStopWithoutReadingPastTheData)
{
    FakeClock clock;
    VirtualModule m(dbModule(), clock.clock());
    // Cut inside the name value, then an unknown id with a value behind it.
    const ByteBuffer cut = buildFrame(fn::WriteVariables, 0, ByteBuffer { 0x14, 9, 0x15, 'a', 'b' });
    auto answer = ask(m, cut, Port::Control);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].data, (ByteBuffer { 0x14, 9 }));
    const ByteBuffer unknown = buildFrame(fn::WriteVariables, 0, ByteBuffer { 0x17, 1, 0x14, 7 });
    answer = ask(m, unknown, Port::Control);
    ASSERT_EQ(answer.size(), 1u);
    // The walk ends at the unknown id, so the sound item 0x14 behind it is not answered either,
    // yet an answer without data still goes out.
    EXPECT_TRUE(answer[0].data.empty());
    EXPECT_EQ(ask(m, tcpTimeoutWriteRequest(9), Port::Control).at(0).data, (ByteBuffer { 0x14, 9 }));
}

TEST(VirtualModuleVariables, ResetRestartsWithoutAnswerAndStaysSilentForARestart)
{
    FakeClock clock;
    ModuleConfig cfg = dbModule();
    cfg.restartMs = 300;
    VirtualModule m(cfg, clock.clock());
    const auto request = parseFrame(processorResetRequest());
    // handleFrame is called directly because ask passes on the frames alone and would lose the
    // restart flag.
    const auto outcome = m.handleFrame(*request, Port::Control);
    EXPECT_TRUE(outcome.frames.empty());
    EXPECT_TRUE(outcome.restart);
    EXPECT_EQ(m.restartCount(), 1u);
    EXPECT_FALSE(m.available());
    EXPECT_TRUE(ask(m, versionCheckRequest(), Port::Control).empty());
    EXPECT_TRUE(m.handleDatagram(discoveryRequest()).empty());
    // The clock goes from 1000 to 1300, exactly the restart time, and the module has to be back at
    // that very moment.
    clock.advance(300);
    EXPECT_TRUE(m.available());
    EXPECT_EQ(ask(m, versionCheckRequest(), Port::Control).size(), 1u);
}

TEST(VirtualModuleVariables, AWrittenAddressTakesEffectWithTheNextReset)
{
    FakeClock clock;
    VirtualModule m(dbModule(), clock.clock());
    ask(m, ipWriteRequest({ 192, 168, 16, 77 }), Port::Control);
    // The write only stores the address. The module stays at the old one, and there is no move to
    // collect before the reset.
    EXPECT_EQ(m.address(), (Ip4 { 192, 168, 16, 100 }));
    EXPECT_FALSE(m.takeAddressMove());
    m.handleFrame(*parseFrame(processorResetRequest()), Port::Control);
    EXPECT_EQ(m.address(), (Ip4 { 192, 168, 16, 77 }));
    const auto move = m.takeAddressMove();
    ASSERT_TRUE(move);
    EXPECT_EQ(move->from, (Ip4 { 192, 168, 16, 100 }));
    EXPECT_EQ(move->to, (Ip4 { 192, 168, 16, 77 }));
}

TEST(VirtualModuleVariables, AStoredAddressThatCannotBeUsedIsNotTaken)
{
    FakeClock clock;
    VirtualModule m(dbModule(), clock.clock());
    ask(m, maskWriteRequest({ 255, 0, 255, 0 }), Port::Control);
    m.handleFrame(*parseFrame(processorResetRequest()), Port::Control);
    EXPECT_EQ(m.address(), (Ip4 { 192, 168, 16, 100 }));
    EXPECT_EQ(m.mask(), (Ip4 { 255, 255, 255, 0 }));
    EXPECT_FALSE(m.takeAddressMove());
}
