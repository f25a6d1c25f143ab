// The web image check every tool makes before it takes a file as a web image.
#include "badwebimages.h"

#include "webcontent/firmwarewrap.h"
#include "webcontent/webimagecheck.h"

#include <gtest/gtest.h>

namespace ruvo::test {
namespace {

// Runs over a shared list of bad images, so a new one added there is checked here too; the trace
// names the image that failed.
TEST(WebImageCheck, RefusesEachBadImageNamingTheByteWhereItBreaks)
{
    for (const BadWebImage& bad : badWebImages()) {
        SCOPED_TRACE(bad.name);
        const WebImageCheck check = checkWebImage(bad.bytes);
        EXPECT_FALSE(check.ok);
        // An image without a set break position is checked for its refusal and reason alone. Where
        // one is set, the result field and the error text must both give it, and the text also
        // gives the image size.
        if (bad.breaksAt) {
            EXPECT_EQ(check.breakOffset, *bad.breaksAt);
            EXPECT_NE(check.error.find("breaks at byte " + std::to_string(*bad.breaksAt) + " of "
                          + std::to_string(bad.bytes.size()) + ": "),
                std::string::npos)
                << check.error;
        }
        EXPECT_NE(check.error.find(bad.reason), std::string::npos) << check.error;
    }
}

// The whole texts are compared, so a change of wording must be made here too. The first two inputs
// fit neither layout and are called just "the web image"; the others are named by layout because
// their first bytes settle it.
TEST(WebImageCheck, TextsNameTheLayoutOnceItIsKnown)
{
    EXPECT_EQ(checkWebImage({}).error, "the web image breaks at byte 0 of 0: the file is empty, not a web image");
    EXPECT_EQ(checkWebImage(ByteBuffer {0x8E, 0x00}).error,
        "the web image breaks at byte 0 of 2: not a web image; it starts with 0x8E, neither \"/\", the end mark "
        "\"$$\" nor the \"Fat 24\" signature");
    EXPECT_EQ(checkWebImage(ByteBuffer {0xA3, 'F', 'F', '2', '4', '$'}).error,
        "the \"Fat 24\" web image breaks at byte 5 of 6: the image ends inside the end mark \"$$\"");
    EXPECT_EQ(checkWebImage(standardImageOfSize(70015)).error,
        "the standard web image breaks at byte 65536 of 70015: the standard layout holds images of less than 65536 "
        "bytes");
}

TEST(WebImageCheck, TakesSoundImagesOfBothLayoutsUpToTheirLimit)
{
    std::vector<CWWWFile> one(1);
    one[0].fileName = "index.html";
    one[0].content = ByteBuffer(100, 'x');
    // Set by hand to match content, since the two are separate fields.
    one[0].length = 100;
    ByteBuffer fat24;
    ASSERT_TRUE(buildWebImage(one, WebLayout::Fat24, fat24).ok);
    const struct {
        const char* name;
        ByteBuffer bytes;
        WebLayout layout;
        std::size_t entries;
    } cases[] = {
        {"two pages", twoPageWebImage(), WebLayout::Standard, 2},
        {"Fat 24", fat24, WebLayout::Fat24, 1},
        {"end mark alone", {'$', '$'}, WebLayout::Standard, 0},
        {"wrapped firmware", *wrapFirmwareImage(ByteBuffer(300, 7)), WebLayout::Standard, 1},
        {"standard, one byte below the limit", standardImageOfSize(65535), WebLayout::Standard, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WebImageCheck check = checkWebImage(c.bytes);
        EXPECT_TRUE(check.ok) << check.error;
        EXPECT_EQ(check.layout, c.layout);
        EXPECT_EQ(check.scan.entries.size(), c.entries);
        EXPECT_TRUE(check.error.empty());
    }
    // The break is put at the limit, not at the image size: 65536 here, and also for the 70015
    // bytes in the test above.
    EXPECT_EQ(checkWebImage(standardImageOfSize(65536)).breakOffset, 65536u);
}

// An image without files passes the check and earns a warning, not a refusal. holdsNoFile must
// also look at whether the check passed, because a lone "$" yields no entry either.
TEST(WebImageCheck, AnImageWithNoFileIsToldApart)
{
    const ByteBuffer fat24Empty {0xA3, 'F', 'F', '2', '4', '$', '$'};
    EXPECT_TRUE(holdsNoFile(checkWebImage(ByteBuffer {'$', '$'})));
    EXPECT_TRUE(holdsNoFile(checkWebImage(fat24Empty)));
    EXPECT_FALSE(holdsNoFile(checkWebImage(twoPageWebImage())));
    EXPECT_FALSE(holdsNoFile(checkWebImage(ByteBuffer {'$'}))); // refused, not empty
    EXPECT_EQ(noFileWarning("site.web"), "The web image \"site.web\" holds no file: the module will then serve no page.");
}

} // namespace
} // namespace ruvo::test
