/*
 * Pins how four bytes decode into firmware and hardware versions, and how versions compare and
 * print.
 */
#include "common/core/version.h"

#include <gtest/gtest.h>

using namespace ruvo;

struct WordCase {
    std::uint8_t b[4];
    VersionValue firmware;
    VersionValue hardware;
    const char* firmwareText;
};

TEST(VersionWord, DecodesBothForms)
{
    // Rows with a zero first byte expect two 16-bit halves and no hardware version: 0x0002 and
    // 0x0105 give 2.261. The others expect one byte per number, hardware first.
    const WordCase cases[] = {
        { { 0x02, 0x05, 0x01, 0x0C }, makeVersion(1, 12), makeVersion(2, 5), "1.12" },
        { { 0x00, 0x02, 0x00, 0x0E }, makeVersion(2, 14), kNoVersion, "2.14" },
        { { 0x00, 0x02, 0x01, 0x05 }, makeVersion(2, 261), kNoVersion, "2.261" },
        { { 0x01, 0x00, 0x02, 0x0A }, makeVersion(2, 10), makeVersion(1, 0), "2.10" },
    };
    for (const auto& c : cases) {
        const auto w = decodeVersionWord(c.b[0], c.b[1], c.b[2], c.b[3]);
        EXPECT_EQ(w.firmware, c.firmware);
        EXPECT_EQ(w.hardware, c.hardware);
        EXPECT_EQ(versionText(w.firmware), c.firmwareText);
    }
}

TEST(VersionValue, ComparesAsSignedAndShowsNone)
{
    EXPECT_LT(kNoVersion, makeVersion(0, 0));
    // Even the largest 16-bit minor must not outweigh the next major.
    EXPECT_LT(makeVersion(1, 65535), makeVersion(2, 0));
    EXPECT_EQ(versionText(kNoVersion), "-.-");
    EXPECT_EQ(versionText(makeVersion(1, 5)), "1.5");
}
