// Which modules a tool works on: module types, target lists, name patterns and
// the one filter that ruvo-fleet and ruvo-config share.
#include "targets/targets.h"

#include <gtest/gtest.h>

using namespace ruvo::targets;

namespace {

// A module type packs two 16-bit halves into one word, the part before the dot in the upper half:
// "8.2" gives 8 << 16 | 2 = 0x00080002.
TEST(ModuleType, DottedAndHexadecimalForms)
{
    EXPECT_EQ(parseModuleType("1.2"), 0x00010002u);
    EXPECT_EQ(parseModuleType("8.2"), 0x00080002u);
    EXPECT_EQ(parseModuleType("0x00080002"), 0x00080002u);
    EXPECT_EQ(parseModuleType("65535.65535"), 0xFFFFFFFFu);
    // What must fail: a half above 65535, a hexadecimal form of more than 32 bits, a number with
    // no dot, and a dot with nothing behind it.
    EXPECT_FALSE(parseModuleType("65536.0"));
    EXPECT_FALSE(parseModuleType("0x123456789"));
    EXPECT_FALSE(parseModuleType("12"));
    EXPECT_FALSE(parseModuleType("1."));
}

TEST(TargetList, CommentsBlankLinesAndRepeats)
{
    const auto r = parseTargetList("# plant hall 2\n192.168.16.100\n\n  10.16.0.7   # door\r\n192.168.16.100\n#x\n");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.addresses, (std::vector<std::string> {"192.168.16.100", "10.16.0.7"}));
}

TEST(TargetList, NamesTheFirstBadLine)
{
    const auto r = parseTargetList("192.168.16.100\n# ok\nhall-2.local\n1.2.3.4\n");
    EXPECT_EQ(r.error, "line 3: not an IPv4 address: hall-2.local");
    EXPECT_TRUE(r.addresses.empty());
}

TEST(TargetList, LastLineWithoutNewline)
{
    // A last line without a newline still counts, and empty text gives an empty list.
    EXPECT_EQ(parseTargetList("1.2.3.4").addresses, (std::vector<std::string> {"1.2.3.4"}));
    EXPECT_TRUE(parseTargetList("").addresses.empty());
}

TEST(NameFilter, ShellWildcardsOverTheWholeName)
{
    EXPECT_TRUE(nameMatches("RUVO-1*", "RUVO-118"));
    EXPECT_TRUE(nameMatches("RUVO-11?", "RUVO-118"));
    EXPECT_TRUE(nameMatches("Hall[12]*", "Hall2 pump"));
    // Without a wildcard the pattern has to equal the entire name; a matching prefix is not
    // enough.
    EXPECT_FALSE(nameMatches("RUVO-1", "RUVO-118"));
    EXPECT_FALSE(nameMatches("Hall[12]*", "Hall3 pump"));
    EXPECT_FALSE(nameMatches("ruvo-*", "RUVO-118")); // case counts, as in the device's own name
}

// ruvo-fleet and ruvo-config both leave modules out through this one filter.
TEST(ModuleFilter, AModuleMustPassEveryFilterGivenAndOnlyThose)
{
    // An empty type or an empty pattern stands for a filter that was not given. The last two rows
    // each fail exactly one of the two filters, so they would pass if one match were enough.
    const struct {
        std::optional<std::uint32_t> type;
        const char* pattern;
        std::uint32_t moduleType;
        const char* name;
        bool passes;
    } cases[] = {
        {std::nullopt, "", 0x00080002, "Fan", true},
        {0x00010002, "", 0x00010002, "Fan", true},
        {0x00010002, "", 0x00080002, "Fan", false},
        {std::nullopt, "Hall*", 0x00080002, "Hall1", true},
        {std::nullopt, "Hall*", 0x00080002, "Fan", false},
        {0x00010002, "Hall*", 0x00010002, "Hall1", true},
        {0x00010002, "Hall*", 0x00010002, "Fan", false},
        {0x00010002, "Hall*", 0x00080002, "Hall1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passesFilters({c.type, c.pattern}, c.moduleType, c.name), c.passes)
            << (c.type ? *c.type : 0) << " " << c.pattern << " / " << c.moduleType << " " << c.name;
}

} // namespace
