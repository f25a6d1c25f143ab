// The per-module table: one row per MAC address with the fields a module gets
// for itself; every cell is checked like the settings file's, naming its row.
#include "moduleconfig/permodule.h"

#include <gtest/gtest.h>

using namespace ruvo::moduleconfig;

// Runs CSV text through parsePerModuleTable and checks the two outcomes: rows keyed by the six MAC
// bytes, or an error text saying where the table is wrong. An empty cell leaves its field unset
// instead of holding an empty value. The tests share no state, and ok() is asserted before rows
// are looked up with at(), which throws when a key is absent.
TEST(PerModuleTable, RowsByMacWithEmptyCellsLeftOut)
{
    // The header's MAC is in capitals, and the rows differ in dash or colon, letter case and line
    // ending; all must read alike. The comma inside the quotes belongs to the name.
    const auto table = parsePerModuleTable("MAC,name,ip\n"
                                           "02-52-c0-a8-10-64,\"Hall 1, pump\",192.168.16.150\n"
                                           "02:52:C0:A8:10:65,,192.168.16.151\r\n"
                                           "02-52-C0-A8-10-66,Door,\n");
    ASSERT_TRUE(table.ok()) << table.error;
    ASSERT_EQ(table.rows.size(), 3u);
    const auto& first = table.rows.at({0x02, 0x52, 0xC0, 0xA8, 0x10, 0x64});
    EXPECT_EQ(first.name, QStringLiteral("Hall 1, pump"));
    EXPECT_EQ(first.ip, (Ip4 {192, 168, 16, 150}));
    // With no mask column in the header, the field stays unset just as for an empty cell.
    EXPECT_FALSE(first.mask);
    const auto& second = table.rows.at({0x02, 0x52, 0xC0, 0xA8, 0x10, 0x65});
    EXPECT_FALSE(second.name);
    EXPECT_EQ(second.ip, (Ip4 {192, 168, 16, 151}));
    const auto& third = table.rows.at({0x02, 0x52, 0xC0, 0xA8, 0x10, 0x66});
    EXPECT_EQ(third.name, QStringLiteral("Door"));
    EXPECT_FALSE(third.ip);
}

TEST(PerModuleTable, RefusesNamingTheRow)
{
    // The header counts as row 1, so the first module is on row 2. For a repeated MAC or address
    // the later row is named, here row 3.
    const std::pair<const char*, const char*> cases[] = {
        {"", "no header row"},
        {"name,ip\nA,1.2.3.4\n", "row 1: no \"mac\" column"},
        {"mac,name,colour\n", "row 1: unknown column \"colour\""},
        {"mac,ip,IP\n", "row 1: the column \"ip\" is given twice"},
        {"mac,name\n02-52-C0-A8-10-64\n", "row 2: 1 cells, the header has 2"},
        {"mac,name\n02-52-C0-A8-10-6,A\n", "row 2, mac: \"02-52-C0-A8-10-6\" is not a MAC address"},
        {"mac,name\n02-52-C0-A8-10-64,A\n02-52-c0-a8-10-64,B\n", "row 3: 02-52-C0-A8-10-64 is listed twice"},
        {"mac,name\n02-52-C0-A8-10-64,Seventeen-letters\n", "row 2, name: at most 16 characters"},
        {"mac,ip\n02-52-C0-A8-10-64,192.168.16.256\n", "row 2, ip: \"192.168.16.256\" is not an IPv4 address"},
        {"mac,mask\n02-52-C0-A8-10-64,255.255.0.255\n", "row 2, mask: \"255.255.0.255\" is not a subnet mask"},
        {"mac,ip\n02-52-C0-A8-10-64,10.0.0.5\n02-52-C0-A8-10-65,10.0.0.5\n", "row 3, ip: 10.0.0.5 is given on row 2 too"},
        {"mac,name\n02-52-C0-A8-10-64,\"open\n", "row 2: "},
    };
    for (const auto& [csv, error] : cases) {
        const auto table = parsePerModuleTable(csv);
        EXPECT_FALSE(table.ok()) << csv;
        // Searching backwards from position 0 can match only at the start, so the listed text is a
        // prefix and the message may go on after it.
        EXPECT_EQ(table.error.rfind(error, 0), 0u) << csv << " -> " << table.error;
    }
}

TEST(PerModuleTable, KnowsEachRowsNumberAndCutsLongCellsInMessages)
{
    // The blank line must pass, although a one-cell row under a two-column header is refused.
    const auto table = parsePerModuleTable("mac,name\n02-52-C0-A8-10-64,A\n\n02-52-C0-A8-10-66,B\n");
    ASSERT_TRUE(table.ok()) << table.error;
    EXPECT_EQ(table.rowNumbers.at(Mac {0x02, 0x52, 0xC0, 0xA8, 0x10, 0x64}), 2u);
    EXPECT_EQ(table.rowNumbers.size(), table.rows.size());

    const std::string huge(200000, 'z');
    // The long text stands in turn as a column name, a MAC and a module name, so each message that
    // quotes input has to shorten it and give its full length.
    for (const std::string& csv : {"mac," + huge + "\n", "mac,name\n" + huge + ",A\n", "mac,name\n02-52-C0-A8-10-64," + huge + "\n"}) {
        const auto refused = parsePerModuleTable(csv);
        EXPECT_FALSE(refused.ok());
        EXPECT_LT(refused.error.size(), 200u) << refused.error.substr(0, 300);
        EXPECT_NE(refused.error.find("200000 bytes"), std::string::npos) << refused.error.substr(0, 300);
    }
}
