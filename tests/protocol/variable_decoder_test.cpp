/*
 * Feeds raw answer data to the variable decoder and checks the typed items, the reason it stopped
 * and how far it got. An answer is a run of id and value pairs without length fields, so the
 * decoder must know the width of each id. Some ids depend on the model, which the caller passes in
 * and which a type item inside the data can change for what follows. When an id is unknown or a
 * value is cut off, decoding stops there and keeps the items before it. The rules that turn a type
 * value into a model are tested last.
 */
#include "protocol/variable_decoder.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::protocol;

namespace {

ByteBuffer concat(std::initializer_list<ByteBuffer> parts)
{
    // Joins the pieces in order, which lets a row be written as one item per line.
    ByteBuffer out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Exactly 16 bytes, the fixed width of a name. The bytes after the zero are not blank, so a text
// that ran past it would show them.
const ByteBuffer kNameBytes { 'R', 'u', 'v', 'o', ' ', 'T', 'C', 'P', 0x00, 'x', 'x', 'x', 'x', 'x', 'x', 'x' };

} // namespace

TEST(VariableDecoder, SettingsAnswerGivesTypedItemsInAnswerOrder)
{
    // The type item stands last, so it cannot influence how the items before it are read.
    const ByteBuffer data = concat({
        { 0x01, 0x01, 0x02, 0x03, 0x04 },
        { 0x11, 0x00, 0x0B, 0x2A, 0x01, 0x02, 0x0F },
        { 0x12, 192, 168, 16, 100 },
        { 0x13, 255, 255, 255, 0 },
        { 0x14, 60 },
        { 0x15 }, kNameBytes,
        { 0x16, 0x85 },
        { 0x00, 0x00, 0x01, 0x00, 0x02 },
    });
    const auto result = decodeVariables(data, Model::DB);
    EXPECT_EQ(result.end, DecodeEnd::Complete);
    EXPECT_EQ(result.consumed, data.size());
    DeviceName name;
    // The item keeps all 16 raw bytes, including those after the zero; only text() stops there.
    std::copy(kNameBytes.begin(), kNameBytes.end(), name.bytes.begin());
    const std::vector<VariableItem> expected {
        { 0x01, VersionValueWord { 0x01020304 } },
        { 0x11, MacAddress { { 0x00, 0x0B, 0x2A, 0x01, 0x02, 0x0F } } },
        { 0x12, Ipv4Bytes { { 192, 168, 16, 100 } } },
        { 0x13, Ipv4Bytes { { 255, 255, 255, 0 } } },
        { 0x14, TcpTimeout { 60 } },
        { 0x15, name },
        { 0x16, UartSettingsByte { 0x85 } },
        { 0x00, TypeValue { 0x00010002 } },
    };
    EXPECT_EQ(result.items, expected);
    EXPECT_EQ(name.text(), "Ruvo TCP"); // nothing after the zero byte shows
}

TEST(VariableDecoder, ModelDecidesTheWidthOf20_21_23)
{
    // On DB, 0x20 and 0x21 take one byte each; on BOX they take four and two. 0x23 takes two bytes
    // on both, but is an A/D count on DB and a channel mask on BOX. Volts are signed with 16
    // fraction bits: 0x00024000 is 2.25 V, and FF FF 80 00 is -0x8000, or -0.5 V.
    const struct {
        const char* name;
        Model model;
        ByteBuffer data;
        std::vector<VariableItem> items;
    } cases[] = {
        { "DB direction, state, A/D 1", Model::DB, { 0x20, 0x85, 0x21, 0x0A, 0x23, 0x80, 0x00 },
            { { 0x20, LineMask { 0x85 } }, { 0x21, LineMask { 0x0A } }, { 0x23, AdCount { 0x8000 } } } },
        { "BOX threshold, outputs, input states", Model::BOX,
            { 0x20, 0x00, 0x02, 0x40, 0x00, 0x21, 0x80, 0x01, 0x23, 0x00, 0x05 },
            { { 0x20, Volts { 0x00024000 } }, { 0x21, ChannelMask { 0x8001 } }, { 0x23, ChannelMask { 0x0005 } } } },
        { "BOX negative threshold", Model::BOX, { 0x20, 0xFF, 0xFF, 0x80, 0x00 }, { { 0x20, Volts { -0x8000 } } } },
        { "the same bytes on the other model", Model::BOX, { 0x20, 0x85, 0x21, 0x0A, 0x23 }, { { 0x20, Volts { static_cast<std::int32_t>(0x85210A23) } } } },
        { "DB only ids keep their width on BOX", Model::BOX, { 0x22, 0xFF, 0xFF, 0x27, 0x01, 0x2A, 0x07 },
            { { 0x22, AdCount { 0xFFFF } }, { 0x27, LineMask { 0x01 } }, { 0x2A, LineMask { 0x07 } } } },
        { "BOX inputs and supply", Model::DB, { 0x30, 0x00, 0x0B, 0x80, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x18, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x15 },
            { { 0x30, Volts { 0x000B8000 } }, { 0x3F, Volts { 0 } }, { 0x07, Volts { 0x00180000 } }, { 0x08, WarningFlags { 0x15 } } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the row with the same bytes, BOX takes all four bytes after 0x20 as one threshold, so
        // 0x21 and 0x23 are value bytes there and not ids.
        const auto result = decodeVariables(c.data, c.model);
        EXPECT_EQ(result.items, c.items);
        // None of these rows holds a type item, so the model must come back as it was passed in.
        EXPECT_EQ(result.model, c.model);
    }
}

TEST(VariableDecoder, TypeItemSwitchesTheModelForTheItemsAfterIt)
{
    // The upper 16 bits of the type are the major number and the lower 16 the minor one, so
    // 0x00080002 is 8.2. A type that matches no rule leaves the current model alone, which is
    // tested from both models.
    const struct {
        const char* name;
        Model start;
        std::uint32_t type;
        Model after;
        std::size_t width20; // how the 0x20 behind the type is read
    } cases[] = {
        { "BOX 8.2 on DB", Model::DB, 0x00080002, Model::BOX, 4 },
        { "BOX 8.0 on DB", Model::DB, 0x00080000, Model::BOX, 4 },
        { "reduced DB 1.0 on BOX", Model::BOX, 0x00010000, Model::DB, 1 },
        { "reduced DB 1.1 on BOX", Model::BOX, 0x00010001, Model::DB, 1 },
        { "full DB 1.3 on BOX", Model::BOX, 0x00010003, Model::DB, 1 },
        { "unknown type keeps BOX", Model::BOX, 0x00080001, Model::BOX, 4 },
        { "unknown type keeps DB", Model::DB, 0x00020000, Model::DB, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer data { 0x00 };
        appendBe32(data, c.type);
        // These bytes decode without a remainder on either model. BOX reads 20 with 11 22 33 44,
        // while DB reads 20 with 11 and then 22 with 33 44.
        data.insert(data.end(), { 0x20, 0x11, 0x22, 0x33, 0x44 });
        const auto result = decodeVariables(data, c.start);
        EXPECT_EQ(result.model, c.after);
        // At least the type item and the 0x20 item must exist before they are indexed.
        ASSERT_GE(result.items.size(), 2u);
        EXPECT_EQ(result.items[1].id, 0x20);
        if (c.width20 == 4) {
            EXPECT_EQ(result.items[1].value, VariableValue(Volts { 0x11223344 }));
            EXPECT_EQ(result.end, DecodeEnd::Complete);
        } else {
            EXPECT_EQ(result.items[1].value, VariableValue(LineMask { 0x11 }));
            // 0x22 is then an A/D id that needs two bytes: 33 44
            ASSERT_EQ(result.items.size(), 3u);
            EXPECT_EQ(result.items[2].value, VariableValue(AdCount { 0x3344 }));
        }
    }
}

TEST(VariableDecoder, UnknownIdStopsAndKeepsEarlierItems)
{
    // The list holds ids next to the known ranges, such as 0x1F and 0x2B, and ids 0x02 to 0x05,
    // which can be sent in requests but have no value to decode.
    const std::uint8_t unknown[] = { 0x02, 0x03, 0x04, 0x05, 0x06, 0x09, 0x10, 0x17, 0x1F, 0x2B, 0x2F, 0x40, 0x80, 0xFF };
    for (const std::uint8_t id : unknown) {
        // An id must be unknown on both models, not just missing from one.
        for (const Model model : { Model::DB, Model::BOX }) {
            SCOPED_TRACE(::testing::Message() << "id " << int(id) << (model == Model::DB ? " DB" : " BOX"));
            // a valid TCP time-out, then the unknown id, then what would be a valid IP item
            const ByteBuffer data { 0x14, 0x1E, id, 0x12, 1, 2, 3, 4 };
            const auto result = decodeVariables(data, model);
            EXPECT_EQ(result.end, DecodeEnd::UnknownId);
            EXPECT_EQ(result.stopId, id);
            // Only the time-out item counts as consumed; the unknown id is reported in stopId
            // instead. Its width is unknown, so nothing behind it can be located, and the IP item
            // must not appear.
            EXPECT_EQ(result.consumed, 2u);
            ASSERT_EQ(result.items.size(), 1u);
            EXPECT_EQ(result.items[0], (VariableItem { 0x14, TcpTimeout { 0x1E } }));
        }
    }
    EXPECT_FALSE(isDisplayedVariable(0x02));
    EXPECT_TRUE(isDisplayedVariable(0x00));
}

TEST(VariableDecoder, ItemCutShortStopsWithoutReadingPastTheData)
{
    // The widths run from two bytes to sixteen, and both models are covered.
    const struct {
        const char* name;
        Model model;
        ByteBuffer item; // a whole item; every shorter prefix after the id is cut
    } cases[] = {
        { "type", Model::DB, { 0x00, 0x00, 0x08, 0x00, 0x02 } },
        { "MAC", Model::DB, { 0x11, 1, 2, 3, 4, 5, 6 } },
        { "name", Model::DB, concat({ { 0x15 }, kNameBytes }) },
        { "DB A/D", Model::DB, { 0x23, 0xFF, 0xFF } },
        { "BOX threshold", Model::BOX, { 0x20, 0x00, 0x04, 0x00, 0x00 } },
        { "BOX outputs", Model::BOX, { 0x21, 0x80, 0x01 } },
        { "BOX input", Model::BOX, { 0x3A, 0x00, 0x01, 0x00, 0x00 } },
    };
    const ByteBuffer before { 0x16, 0x05 };
    for (const auto& c : cases) {
        // Starts at 1 because the id itself must be there, and ends one byte before the whole
        // item. For the MAC item that is 1 to 6 of its 7 bytes.
        for (std::size_t keep = 1; keep < c.item.size(); ++keep) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << keep << " bytes kept");
            ByteBuffer data = before;
            data.insert(data.end(), c.item.begin(), c.item.begin() + static_cast<std::ptrdiff_t>(keep));
            // the decoder must see exactly these bytes, no slack behind them
            const auto result = decodeVariables(ByteView(data.data(), data.size()), c.model);
            EXPECT_EQ(result.end, DecodeEnd::CutShort);
            EXPECT_EQ(result.stopId, c.item[0]);
            // The count stops before the id of the cut item, so its partial bytes are not reported
            // as consumed.
            EXPECT_EQ(result.consumed, before.size());
            ASSERT_EQ(result.items.size(), 1u);
            EXPECT_EQ(result.items[0].id, 0x16);
        }
        // The same item in full must decode, which shows that the missing bytes alone caused the
        // stop.
        const auto whole = decodeVariables(concat({ before, c.item }), c.model);
        EXPECT_EQ(whole.end, DecodeEnd::Complete) << c.name;
    }
}

TEST(VariableDecoder, EmptyDataIsComplete)
{
    // With no data there is nothing to cut short, and the model is handed back unchanged.
    const auto result = decodeVariables({}, Model::BOX);
    EXPECT_EQ(result.end, DecodeEnd::Complete);
    EXPECT_TRUE(result.items.empty());
    EXPECT_EQ(result.consumed, 0u);
    EXPECT_EQ(result.model, Model::BOX);
}

TEST(VariableDecoder, EveryKnownIdHasItsWidth)
{
    // One answer holding every id the window shows, values of the documented widths.
    const struct {
        Model model;
        // Pairs of id and value width in bytes, the id not counted.
        std::vector<std::pair<std::uint8_t, std::size_t>> widths;
    } cases[] = {
        { Model::DB, { { 0x00, 4 }, { 0x01, 4 }, { 0x07, 4 }, { 0x08, 4 }, { 0x11, 6 }, { 0x12, 4 }, { 0x13, 4 },
                         { 0x14, 1 }, { 0x15, 16 }, { 0x16, 1 }, { 0x20, 1 }, { 0x21, 1 }, { 0x22, 2 }, { 0x23, 2 },
                         { 0x24, 2 }, { 0x25, 2 }, { 0x26, 2 }, { 0x27, 1 }, { 0x28, 1 }, { 0x29, 1 }, { 0x2A, 1 } } },
        { Model::BOX, { { 0x20, 4 }, { 0x21, 2 }, { 0x23, 2 }, { 0x30, 4 }, { 0x31, 4 }, { 0x35, 4 }, { 0x3E, 4 },
                          { 0x3F, 4 } } },
    };
    for (const auto& c : cases) {
        ByteBuffer data;
        for (const auto& [id, width] : c.widths) {
            data.push_back(id);
            // Zeros also expose a wrong width: if too few bytes are read, the next 0x00 is taken
            // for a type id, and the items no longer line up.
            data.insert(data.end(), width, 0x00); // type 0.0 selects no model
        }
        const auto result = decodeVariables(data, c.model);
        EXPECT_EQ(result.end, DecodeEnd::Complete);
        // The number of items and the bytes consumed are both checked, so the data must divide
        // into exactly the listed pairs.
        EXPECT_EQ(result.items.size(), c.widths.size());
        EXPECT_EQ(result.consumed, data.size());
    }
}

TEST(ModelRules, TypeValueSelectsModelAndFat24)
{
    // The match is on the full value, not on the major number alone: 0x00080001 lies between two
    // BOX types and selects nothing. Of the types listed, only 0x00080002 has the fat24 flag.
    const struct {
        std::uint32_t type;
        ModelRule rule;
        bool fat24;
    } cases[] = {
        { 0x00010000, ModelRule::DbReduced, false },
        { 0x00010001, ModelRule::DbReduced, false },
        { 0x00010002, ModelRule::DbFull, false },
        { 0x00010003, ModelRule::DbFull, false },
        { 0x00080000, ModelRule::Box, false },
        { 0x00080002, ModelRule::Box, true },
        { 0x00080001, ModelRule::None, false },
        { 0x00010004, ModelRule::None, false },
        { 0x00000000, ModelRule::None, false },
        { 0x80002000, ModelRule::None, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modelRuleForType(c.type), c.rule) << std::hex << c.type;
        EXPECT_EQ(fat24ForType(c.type), c.fat24) << std::hex << c.type;
    }
    // Both DB rules lead to the same model. None gives no model at all, which differs from either
    // value and lets a caller keep the one it has.
    EXPECT_EQ(modelOf(ModelRule::DbReduced), Model::DB);
    EXPECT_EQ(modelOf(ModelRule::DbFull), Model::DB);
    EXPECT_EQ(modelOf(ModelRule::Box), Model::BOX);
    EXPECT_EQ(modelOf(ModelRule::None), std::nullopt);
}
