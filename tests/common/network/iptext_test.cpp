/*
 * Pins down which texts checkIpText takes as an IPv4 address and the order in which parseIpText
 * returns the four fields.
 */
#include "common/network/iptext.h"

#include <gtest/gtest.h>

using ruvo::checkIpText;
using ruvo::parseIpText;

TEST(IpText, AcceptsDottedQuads)
{
    for (const char* text : { "0.0.0.0", "255.255.255.255", "10.0.0.1", "192.168.16.100", "010.001.0.1" })
        EXPECT_TRUE(checkIpText(text)) << text;
}

TEST(IpText, RefusesEverythingElse)
{
    // 99999999999 exceeds 32 bits, so an overflowing field must be refused, not wrapped.
    for (const char* text : { "", "192.168.16", "192.168.16.", ".168.16.100", "192.168.16.256", "1.2.3.4.5",
             "1..2.3", "abc", "10.0.0.1 extra", " 10.0.0.1", "10.0.0.1 ", "1.2.3.-4", "1.2.3.99999999999",
             "10.0.0.1;reboot" })
        EXPECT_FALSE(checkIpText(text)) << '"' << text << '"';
}

TEST(IpText, ParsesFieldsInTextOrder)
{
    const auto ip = parseIpText("192.168.16.100");
    ASSERT_TRUE(ip);
    EXPECT_EQ((*ip)[0], 192);
    EXPECT_EQ((*ip)[1], 168);
    EXPECT_EQ((*ip)[2], 16);
    EXPECT_EQ((*ip)[3], 100);
}
