// How variable answers fill the page: display rules, model rules, the
// direction/state coupling of the DB lines, unknown and cut-short items.
#include "framecheck.h"
#include "protocol/requests.h"
#include "setbench/pagestate.h"
#include "../common/qtprint.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::setbench;
using namespace ruvo::setbench::testing;

namespace {

// Feeds answers to applyAnswer and checks the page it fills and the effects it returns. An answer
// is a row of items, each a variable number and then a value whose length follows from that number
// and the module type known so far; cat joins the items and be32 writes a value high byte first.
// State stays in the PageState between answers, so order matters: the type has to come before
// items whose width depends on it. boxPage gives such a page, with a box type already applied.
PageState boxPage()
{
    PageState page;
    applyAnswer(page, cat({ { 0x00 }, be32(0x00080000) }));
    return page;
}

TEST(PageAnswer, SettingsItemsFillTheirFields)
{
    struct Case {
        const char* name;
        ByteBuffer data;
        // A pointer to member, so that one loop can check a different field for each case.
        QString SettingsFields::*field;
        QString expected;
    };
    // Version 0x00030009 has a zero first byte and reads as two 16-bit halves, 3 and 9; in the
    // same way 0x0105 gives minor 261. 0x01020304 reads as four single bytes. Supply is 16.16
    // fixed point: 0x00180000 / 65536 = 24.0. Warnings 0x15 are bits 0, 2 and 4, listed from the
    // lowest; 0xAA sets only bits without a text, which shows as None.
    const Case cases[] = {
        { "fw-only version", cat({ { 0x01 }, be32(0x00030009) }), &SettingsFields::version, "Ver FW 3.9" },
        { "hw and fw version", cat({ { 0x01 }, be32(0x01020304) }), &SettingsFields::version, "Ver HW 1.2 FW 3.4" },
        { "16-bit minor", cat({ { 0x01 }, be32(0x00020105) }), &SettingsFields::version, "Ver FW 2.261" },
        { "supply", cat({ { 0x07 }, be32(0x00180000) }), &SettingsFields::supply, "24.0 [V]" },
        { "three warnings", cat({ { 0x08 }, be32(0x15) }), &SettingsFields::warnings,
            " Temperature . Output current . Low voltage ." },
        { "high voltage", cat({ { 0x08 }, be32(0x40) }), &SettingsFields::warnings, " High voltage ." },
        { "meaningless bits", cat({ { 0x08 }, be32(0xAA) }), &SettingsFields::warnings, "None" },
        { "name ends at zero", cat({ { 0x15 }, { 'A', 'B', 'C', 0, 'X', 'Y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } }),
            &SettingsFields::name, "ABC" },
    };
    for (const auto& c : cases) {
        PageState page;
        const auto effects = applyAnswer(page, c.data);
        EXPECT_EQ(page.settings.*c.field, c.expected) << c.name;
        EXPECT_FALSE(effects.unknownVariable) << c.name;
    }
}

// The status bar's name of the module: what the module reported, without the
// spaces a short name was padded with; an answer without the name names none.
TEST(PageAnswer, TheModulesNameForTheStatusBar)
{
    PageState page;
    const ByteBuffer padded { 0x15, 'P', 'u', 'm', 'p', ' ', '3', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ' };
    EXPECT_EQ(applyAnswer(page, padded).moduleName, QStringLiteral("Pump 3"));
    EXPECT_EQ(page.settings.name, QStringLiteral("Pump 3          ")) << "the field shows what the module holds";
    // The page still holds the name from before, but the effects tell only what this answer
    // brought.
    EXPECT_EQ(applyAnswer(page, cat({ { 0x01 }, be32(0x00030009) })).moduleName, std::nullopt);
}

TEST(PageAnswer, AddressesMacTimeoutAndUart)
{
    PageState page;
    applyAnswer(page,
        cat({ { 0x11, 0x00, 0x0B, 0x2A, 0x00, 0xFF, 0x09 }, { 0x12, 10, 16, 0, 7 }, { 0x13, 255, 255, 0, 0 },
            { 0x14, 45 }, { 0x16, 0x85 } }));
    // A reference into the page, so the checks after the second answer see the new values.
    const auto& s = page.settings;
    EXPECT_EQ(s.mac, (std::array<QString, 6> { "00", "0B", "2A", "00", "FF", "09" }));
    EXPECT_EQ(s.ip, (std::array<QString, 4> { "10", "16", "0", "7" }));
    EXPECT_EQ(s.mask, (std::array<QString, 4> { "255", "255", "0", "0" }));
    EXPECT_EQ(s.timeout, 45);
    EXPECT_EQ(s.baudIndex, 5);
    EXPECT_EQ(s.baudText, "115200");
    EXPECT_TRUE(s.flowControl);

    // Bit 7 is now clear: an answer switches flow control off as well as on.
    applyAnswer(page, ByteBuffer { 0x16, 0x02 });
    EXPECT_EQ(s.baudIndex, 2);
    EXPECT_FALSE(s.flowControl);
}

TEST(PageAnswer, AdCountsShowTwoDecimalsAndBoxInputsOne)
{
    PageState page;
    // A count is a 16-bit share of 5: 0xFFFF is 5.00, and 0x8000 is 32768 / 65535 * 5, shown as
    // 2.50. Numbers 0x22 to 0x26 go to ad[0] to ad[4].
    applyAnswer(page, ByteBuffer { 0x22, 0xFF, 0xFF, 0x23, 0x80, 0x00, 0x26, 0x00, 0x00 });
    EXPECT_EQ(page.db.ad[0], "5.00");
    EXPECT_EQ(page.db.ad[1], "2.50");
    EXPECT_EQ(page.db.ad[4], "0.00");

    PageState box = boxPage();
    // Box inputs are 32-bit 16.16 values instead: 0x000B8000 is 11 + 0x8000 / 65536 = 11.5. 0x30
    // is the first of the sixteen inputs and 0x3F the last.
    applyAnswer(box, cat({ { 0x30 }, be32(0x000B8000), { 0x3F }, be32(0x00000000) }));
    EXPECT_EQ(box.box.inputVolts[0], "11.5");
    EXPECT_EQ(box.box.inputVolts[15], "0.0");
}

TEST(PageAnswer, ModelRulesSwitchGroupsAndAskForTheirRead)
{
    struct Case {
        std::uint32_t type;
        bool db, box, supply, adOneEnabled, line9Visible, line13Visible, fat24;
        std::vector<ByteBuffer> requests;
    };
    const Case cases[] = {
        { 0x00010000, true, false, false, false, false, true, false, { protocol::dbReadRequest() } },
        { 0x00010001, true, false, false, false, false, true, false, { protocol::dbReadRequest() } },
        { 0x00010002, true, false, false, true, true, true, false, { protocol::dbReadRequest() } },
        { 0x00010003, true, false, false, true, true, true, false, { protocol::dbReadRequest() } },
        { 0x00080000, false, true, true, true, true, true, false, { protocol::boxReadRequest() } },
        { 0x00080002, false, true, true, true, true, true, true, { protocol::boxReadRequest() } },
        { 0x00050000, true, true, true, true, true, true, false, {} },
    };
    for (const auto& c : cases) {
        PageState page;
        const auto effects = applyAnswer(page, cat({ { 0x00 }, be32(c.type) }));
        SCOPED_TRACE(c.type);
        EXPECT_EQ(page.dbGroupVisible, c.db);
        EXPECT_EQ(page.boxGroupVisible, c.box);
        EXPECT_EQ(page.supplyVisible, c.supply);
        EXPECT_EQ(page.db.adEnabled[1], c.adOneEnabled);
        EXPECT_EQ(page.db.adEnabled[4], c.adOneEnabled);
        EXPECT_TRUE(page.db.adEnabled[0]);
        EXPECT_EQ(page.db.lineVisible[8], c.line9Visible);
        EXPECT_EQ(page.db.lineVisible[18], c.line9Visible);
        EXPECT_EQ(page.db.lineVisible[12], c.line13Visible);
        EXPECT_EQ(page.fat24, c.fat24);
        EXPECT_EQ(effects.moduleType, c.type);
        EXPECT_EQ(effects.requests, c.requests);
    }
}

TEST(PageAnswer, ReducedThenFullDbShowsEveryLineAgainAndKeepsValues)
{
    PageState page;
    applyAnswer(page, cat({ { 0x00 }, be32(0x00010000), { 0x27, 0xFF } }));
    const std::array<int, 8> hidden { 9, 10, 11, 12, 16, 17, 18, 19 };
    for (int line = 1; line <= kIoLines; ++line)
        EXPECT_EQ(page.db.lineVisible[line - 1], std::find(hidden.begin(), hidden.end(), line) == hidden.end())
            << line;
    applyAnswer(page, cat({ { 0x00 }, be32(0x00010002) }));
    for (int line = 1; line <= kIoLines; ++line)
        EXPECT_TRUE(page.db.lineVisible[line - 1]) << line;
    EXPECT_TRUE(page.db.input[8]);
}

TEST(PageAnswer, LaterBoxTypeKeepsTheModelAndClearsFat24)
{
    PageState page;
    applyAnswer(page, cat({ { 0x00 }, be32(0x00080002) }));
    EXPECT_TRUE(page.fat24);
    // The fat24 flag is set anew from each type answer, so variant 0 has to take back what variant
    // 2 switched on.
    applyAnswer(page, cat({ { 0x00 }, be32(0x00080000) }));
    EXPECT_FALSE(page.fat24);
    EXPECT_TRUE(page.boxGroupVisible);
    EXPECT_FALSE(page.dbGroupVisible);
}

TEST(PageAnswer, DbLinesDirectionClearsStateAndStateFollows)
{
    PageState page;
    page.db.state[4] = true;
    // Line 5 becomes an input: its state box is disabled and cleared, then the
    // state byte that follows sets it again.
    applyAnswer(page, ByteBuffer { 0x20, 0x10, 0x21, 0x10 });
    EXPECT_TRUE(page.db.input[4]);
    EXPECT_FALSE(page.db.stateEnabled[4]);
    EXPECT_TRUE(page.db.state[4]);

    // The same direction again is no change: the state stays.
    applyAnswer(page, ByteBuffer { 0x20, 0x10 });
    EXPECT_TRUE(page.db.state[4]);

    // Lines 9-16 and 17-19.
    applyAnswer(page, ByteBuffer { 0x27, 0x81, 0x28, 0x02, 0x29, 0xFF, 0x2A, 0x02 });
    EXPECT_TRUE(page.db.input[8]);
    EXPECT_TRUE(page.db.input[15]);
    EXPECT_FALSE(page.db.input[9]);
    EXPECT_TRUE(page.db.state[9]);
    EXPECT_TRUE(page.db.input[16] && page.db.input[17] && page.db.input[18]);
    EXPECT_TRUE(page.db.state[17]);
    EXPECT_FALSE(page.db.state[16]);
}

TEST(PageAnswer, BoxWidthsAfterTheType)
{
    struct Case {
        std::uint32_t threshold;
        int position;
        QString label;
    };
    // The slider takes whole tenths and drops the rest: 0x00004000 is 0.25, position 2, and
    // 0x00024000 is 2.25, position 22. The label is made to match the position, not the exact
    // value.
    for (const auto& c : { Case { 0x00040000, 40, "4.0" }, Case { 0x00004000, 2, "0.2" }, Case { 0x00024000, 22, "2.2" } }) {
        PageState page = boxPage();
        // For a box, 0x20 has four bytes and 0x21 and 0x23 have two, high byte first: 0x80 0x01 is
        // outputs 16 and 1. On a DB page 0x20 would take one byte, and the rest of the threshold
        // would be read as further items.
        applyAnswer(page, cat({ { 0x20 }, be32(c.threshold), { 0x21, 0x80, 0x01 }, { 0x23, 0x00, 0x03 } }));
        EXPECT_EQ(page.box.threshold, c.position) << c.threshold;
        EXPECT_EQ(page.box.thresholdLabel, c.label);
        EXPECT_TRUE(page.box.output[0] && page.box.output[15]);
        EXPECT_FALSE(page.box.output[1]);
        EXPECT_TRUE(page.box.inputState[0] && page.box.inputState[1]);
        EXPECT_FALSE(page.box.inputState[2]);
    }
    // In one answer: the type switches the widths of the items after it.
    PageState page;
    // With the DB width, 0x21 would take only the 0x00 and leave 0x05 to be read as a variable
    // number; as a box value, 0x0005 is outputs 1 and 3.
    applyAnswer(page, cat({ { 0x00 }, be32(0x00080002), { 0x21, 0x00, 0x05 } }));
    EXPECT_TRUE(page.box.output[0] && page.box.output[2]);
}

TEST(PageAnswer, UnknownIdStopsButKeepsEarlierItems)
{
    for (std::uint8_t unknown : { std::uint8_t(0x17), std::uint8_t(0x03), std::uint8_t(0x40) }) {
        PageState page;
        // The length of an unknown item is not known, so nothing after it can be found: the second
        // 0x14 with 20 is not applied and the timeout stays at 90.
        const auto effects = applyAnswer(page, ByteBuffer { 0x14, 90, unknown, 0x14, 20 });
        EXPECT_TRUE(effects.unknownVariable) << int(unknown);
        EXPECT_EQ(page.settings.timeout, 90) << int(unknown);
    }
}

TEST(PageAnswer, ValueCutShortIsDroppedWithoutTouchingItsFields)
{
    PageState page;
    // 0x12 needs four bytes and gets two. The address keeps the default of a new page rather than
    // becoming half new, and a short value does not count as an unknown variable.
    const auto effects = applyAnswer(page, ByteBuffer { 0x14, 90, 0x12, 10, 16 });
    EXPECT_EQ(page.settings.timeout, 90);
    EXPECT_EQ(page.settings.ip, (std::array<QString, 4> { "192", "168", "16", "128" }));
    EXPECT_FALSE(effects.unknownVariable);
}

// A new connection: nothing of the module before stays, the web files page's
// layout choice aside; the next module's answers fill the page as usual.
TEST(PageAnswer, EmptiedPageKeepsNothingOfTheModuleBefore)
{
    // Fills fields of many kinds first, so that a field emptiedPage forgets would still show the
    // old module's value.
    PageState before = boxPage();
    applyAnswer(before,
        cat({ { 0x01 }, be32(0x00030009), { 0x11, 0x00, 0x0B, 0x2A, 0x00, 0xFF, 0x09 }, { 0x12, 10, 16, 0, 7 },
            { 0x14, 45 }, { 0x16, 0x85 }, { 0x07 }, be32(0x00180000), { 0x30 }, be32(0x00018000) }));
    applyAnswer(before, cat({ { 0x00 }, be32(0x00080002) })); // "Fat 24"
    ASSERT_TRUE(before.fat24);

    PageState page = emptiedPage(before);
    const auto& s = page.settings;
    for (const auto* fields : { &s.ip, &s.mask })
        EXPECT_EQ(*fields, (std::array<QString, 4> {}));
    EXPECT_EQ(s.mac, (std::array<QString, 6> {}));
    for (const QString* text :
        std::initializer_list<const QString*> { &s.baudText, &s.name, &s.version, &s.supply, &s.warnings,
            &page.box.thresholdLabel })
        EXPECT_TRUE(text->isEmpty()) << text->toStdString();
    // -1 is no entry at all, since 0 would pick the first rate; the timeout is without a value for
    // the same reason, 0 being one a user can enter.
    EXPECT_EQ(s.baudIndex, -1);
    EXPECT_FALSE(s.timeout.has_value());
    EXPECT_FALSE(s.flowControl);
    EXPECT_EQ(page.db.ad, (std::array<QString, kAdInputs> {}));
    EXPECT_EQ(page.box.inputVolts, (std::array<QString, kBoxChannels> {}));
    EXPECT_FALSE(page.dbGroupVisible || page.boxGroupVisible || page.supplyVisible);
    EXPECT_TRUE(page.fat24);

    // Before the type arrives, line values are read as the DB model's.
    applyAnswer(page, ByteBuffer { 0x22, 0xFF, 0xFF });
    // Two bytes are taken as an AD count although the page last belonged to a box: the model is
    // forgotten too, even though fat24 stays.
    EXPECT_EQ(page.db.ad[0], "5.00");
    // The timeout comes before the type here, which works because its width does not depend on the
    // model.
    const auto effects = applyAnswer(page, cat({ { 0x14, 60 }, { 0x00 }, be32(0x00080002) }));
    EXPECT_EQ(page.settings.timeout, 60);
    EXPECT_TRUE(page.boxGroupVisible);
    EXPECT_FALSE(page.dbGroupVisible);
    // The one request is the read that goes with the box type; the earlier module's requests are
    // not repeated.
    EXPECT_EQ(effects.requests.size(), 1u);
}

} // namespace
