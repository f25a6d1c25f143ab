#include "protocol/variable_decoder.h"
#include "protocol/variable_text.h"

#include <gtest/gtest.h>

using namespace ruvo::protocol;

TEST(VariableText, VersionLabel)
{
    const struct {
        std::uint32_t word;
        const char* text;
    } cases[] = {
        { 0x00030009, "Ver FW 3.9" },
        { 0x01020304, "Ver HW 1.2 FW 3.4" },
        { 0x00020105, "Ver FW 2.261" },
        { 0x00000000, "Ver FW 0.0" },
        { 0x00FFFFFF, "Ver FW 255.65535" },
        { 0xFF00FF00, "Ver HW 255.0 FW 255.0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(versionLabel(c.word), c.text);
    // the same word as version values for comparison
    EXPECT_EQ(VersionValueWord { 0x00020105 }.decoded().firmware, ruvo::makeVersion(2, 261));
    EXPECT_EQ(VersionValueWord { 0x00020105 }.decoded().hardware, ruvo::kNoVersion);
    EXPECT_EQ(VersionValueWord { 0x01020304 }.decoded().hardware, ruvo::makeVersion(1, 2));
    EXPECT_EQ(VersionValueWord { 0x01020304 }.decoded().firmware, ruvo::makeVersion(3, 4));
}

TEST(VariableText, TypeText)
{
    EXPECT_EQ(typeText(0x00010002), "1.2");
    EXPECT_EQ(typeText(0x00080000), "8.0");
    EXPECT_EQ(typeText(0xFFFF0100), "65535.256");
}

TEST(VariableText, VoltageTexts)
{
    const struct {
        std::int32_t volts16;
        const char* supply;
        const char* input;
    } cases[] = {
        { 0x00180000, "24.0 [V]", "24.0" },
        { 0x00000000, "0.0 [V]", "0.0" },
        { 0x000B8000, "11.5 [V]", "11.5" },
        { 0x00004000, "0.3 [V]", "0.3" },   // 0.25 exactly: half away from zero
        { 0x0000C000, "0.8 [V]", "0.8" },   // 0.75
        { -0x00008000, "-0.5 [V]", "-0.5" },
        { -0x00000100, "0.0 [V]", "0.0" },  // -0.0039 shows no minus sign
        { 0x03E7F333, "999.9 [V]", "999.9" },
        { 0x03E7FD00, "1000.0 [V]", "1000.0" }, // 999.988 rounds at the units: four digits fill the precision
        { 0x04D28F5C, "1235.0 [V]", "1235.0" }, // 1234.56
        { 0x30390000, "1.235E4 [V]", "1.235E4" }, // 12345: more digits than the precision
        { 0x7FFFFFFF, "3.277E4 [V]", "3.277E4" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(supplyText(c.volts16), c.supply) << std::hex << c.volts16;
        EXPECT_EQ(boxInputText(c.volts16), c.input) << std::hex << c.volts16;
    }
}

TEST(VariableText, FixedTextRoundsAtTheCoarserLimit)
{
    const struct {
        double value;
        int precision;
        int digits;
        const char* text;
    } cases[] = {
        { 2.5, 3, 2, "2.50" },
        { 0.0512, 3, 2, "0.05" },
        { 12.345, 3, 2, "12.30" }, // rounded at three digits, shown with two decimals
        { 9.996, 3, 2, "10.00" },  // carries into the tens
        { 9999.96, 4, 1, "1E4" },  // carries past the precision
        { 123.0, 2, 1, "1.2E2" },
        { -98765.0, 4, 1, "-9.877E4" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixedText(c.value, c.precision, c.digits), c.text) << c.value;
}

TEST(VariableText, AdVolts)
{
    const struct {
        std::uint16_t count;
        const char* text;
    } cases[] = {
        { 0xFFFF, "5.00" },
        { 0x8000, "2.50" },
        { 0x0000, "0.00" },
        { 0x0001, "0.00" },
        { 0x0CCD, "0.25" },
        { 0x199A, "0.50" },
        { 0x3333, "1.00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(adVoltsText(c.count), c.text) << c.count;
    EXPECT_DOUBLE_EQ(AdCount { 0xFFFF }.volts(), 5.0);
}

TEST(VariableText, Warnings)
{
    const struct {
        std::uint32_t flags;
        const char* text;
    } cases[] = {
        { 0x00000015, " Temperature . Output current . Low voltage ." },
        { 0x00000040, " High voltage ." },
        { 0x000000AA, "None" },
        { 0x00000000, "None" },
        { 0xFFFFFFFF, " Temperature . Output current . Low voltage . High voltage ." },
        { 0x00000050, " Low voltage . High voltage ." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(warningsText(c.flags), c.text) << std::hex << c.flags;
}

TEST(VariableText, ThresholdTrackBar)
{
    const struct {
        std::int32_t volts16;
        int position;
    } cases[] = {
        { 0x00040000, 40 },
        { 0x00004000, 2 },  // 0.25 V: 2.5 rounds to even
        { 0x0000C000, 8 },  // 0.75 V: 7.5 rounds to even
        { 0x00024000, 22 }, // 2.25 V: 22.5 rounds to even
        { 0x00028000, 25 },
        { 0x00001999, 1 },  // the truncated 0.1 V written by position 1 reads back as 1
        { 0x000C0000, 120 },
        { 0, 0 },
        { -0x00010000, -10 },
        // 0.35 V as volts16.16 is just below 0.35; in single precision it becomes 0.35000002
        { 0x00005999, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(thresholdPosition(c.volts16), c.position) << std::hex << c.volts16;
    EXPECT_EQ(thresholdLabelText(40), "4.0");
    EXPECT_EQ(thresholdLabelText(3), "0.3");
    EXPECT_EQ(thresholdLabelText(120), "12.0");
}

TEST(VariableText, SinglePrecisionDecidesNearHalves)
{
    // 512.75 V less one step of volts16.16 is 5127.4998 tenths in double, but in
    // single precision it is 512.75 exactly, so the tenths are 5127.5 and round to even.
    EXPECT_EQ(thresholdPosition(0x0200BFFF), 5128);
    // one step further down the float is below the half as well
    EXPECT_EQ(thresholdPosition(0x0200BFFF - 4), 5127);
}

TEST(VariableText, FieldTexts)
{
    const auto mac = macFieldTexts({ 0x00, 0x0B, 0x2A, 0xa0, 0xFF, 0x0f });
    EXPECT_EQ(mac, (std::array<std::string, 6> { "00", "0B", "2A", "A0", "FF", "0F" }));
    EXPECT_EQ(ipFieldTexts({ 192, 168, 0, 255 }), (std::array<std::string, 4> { "192", "168", "0", "255" }));
}

TEST(VariableText, UartSettingsByte)
{
    const struct {
        std::uint8_t value;
        UartSetting setting;
    } cases[] = {
        { 0x85, { 5, 115200u, true } },
        { 0x05, { 5, 115200u, false } },
        { 0x00, { 0, 4800u, false } },
        { 0x81, { 1, 9600u, true } },
        { 0x04, { 4, 57600u, false } },
        { 0x06, { 6, std::nullopt, false } }, // no such entry
        { 0xFF, { 0x7F, std::nullopt, true } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeUartSettings(c.value), c.setting) << int(c.value);
        EXPECT_EQ(encodeUartSettings(c.setting.baudIndex, c.setting.flowControl), c.value);
    }
}

TEST(VariableText, DeviceNameStopsAtZero)
{
    DeviceName name;
    name.bytes.fill(' ');
    EXPECT_EQ(name.text(), std::string(16, ' ')); // spaces are part of the name
    name.bytes[0] = 0;
    EXPECT_EQ(name.text(), "");
    name.bytes = { 'A', 'B', 0, 'C' };
    EXPECT_EQ(name.text(), "AB");
}
