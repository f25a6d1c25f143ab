/*
 * Pins the byte format of web images by building them from small generated files and comparing the
 * result with hand-written bytes or reading it back. An image is a table of entries (slash, name,
 * space, big-endian offset and length), the end mark "$$", then the file contents in list order.
 * The Fat 24 layout puts five signature bytes in front and widens both numbers from two bytes to
 * three. Read, scan and detect tests take their sound inputs from the builder, while malformed
 * images are written by hand. The last tests wrap firmware bytes as a one-entry standard image.
 */
#include "webcontent/firmwarewrap.h"
#include "webcontent/webimage.h"

#include <gtest/gtest.h>

#include <numeric>

namespace ruvo {
namespace {

// The bytes count up from seed and wrap from 255 to 0, so files given different seeds differ at
// the same position and swapped contents show up. length is kept equal to the content size.
CWWWFile file(std::string name, std::size_t size, std::uint8_t seed = 1)
{
    CWWWFile f;
    f.fileName = std::move(name);
    f.content.resize(size);
    std::iota(f.content.begin(), f.content.end(), seed);
    f.length = static_cast<std::int32_t>(size);
    return f;
}

// n must not exceed b.size(), since the end iterator is computed without a check.
ByteBuffer prefix(const ByteBuffer& b, std::size_t n) { return ByteBuffer(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// Uses EXPECT_TRUE because the ASSERT macros of gtest return without a value and so cannot stand
// in a function that returns one. After a failed build the test goes on with whatever image was
// left.
ByteBuffer build(const std::vector<CWWWFile>& files, WebLayout layout)
{
    ByteBuffer image{0xEE}; // the builder replaces whatever was there
    const WebImageBuild r = buildWebImage(files, layout, image);
    EXPECT_TRUE(r.ok) << r.error;
    return image;
}

TEST(WebImageBuild, EmptyListIsEndMarkOnly)
{
    EXPECT_EQ(build({}, WebLayout::Standard), (ByteBuffer{0x24, 0x24}));
    EXPECT_EQ(build({}, WebLayout::Fat24), (ByteBuffer{0xA3, 0x46, 0x46, 0x32, 0x34, 0x24, 0x24}));
}

TEST(WebImageBuild, OneFileInBothLayouts)
{
    const std::vector<CWWWFile> files{file("index.html", 100)};

    const ByteBuffer standard = build(files, WebLayout::Standard);
    ASSERT_EQ(standard.size(), 118u);
    // The entry takes 16 bytes (slash, 10 name bytes, space, two 2-byte numbers) and the end mark
    // 2, so the content starts at 18, or 0x12. The length 100 is 0x64.
    EXPECT_EQ(prefix(standard, 18), (ByteBuffer{0x2F, 0x69, 0x6E, 0x64, 0x65, 0x78, 0x2E, 0x68, 0x74, 0x6D, 0x6C,
                                        0x20, 0x00, 0x12, 0x00, 0x64, 0x24, 0x24}));
    EXPECT_EQ(ByteBuffer(standard.begin() + 18, standard.end()), files[0].content);

    const ByteBuffer fat = build(files, WebLayout::Fat24);
    ASSERT_EQ(fat.size(), 125u);
    // The signature adds 5 bytes and the wider numbers 2, which moves the content from 18 to 25,
    // or 0x19. Offsets count from the start of the image, signature included.
    EXPECT_EQ(prefix(fat, 25), (ByteBuffer{0xA3, 0x46, 0x46, 0x32, 0x34, 0x2F, 0x69, 0x6E, 0x64, 0x65, 0x78, 0x2E,
                                   0x68, 0x74, 0x6D, 0x6C, 0x20, 0x00, 0x00, 0x19, 0x00, 0x00, 0x64, 0x24, 0x24}));
    EXPECT_EQ(ByteBuffer(fat.begin() + 25, fat.end()), files[0].content);
}

TEST(WebImageBuild, TwoFilesKeepListOrder)
{
    const std::vector<CWWWFile> files{file("a.gif", 3000, 7), file("index.html", 100, 9)};
    const ByteBuffer image = build(files, WebLayout::Standard);
    ASSERT_EQ(image.size(), 3129u);
    // Entries of 11 and 16 bytes plus the end mark put the first content at 29 (0x1D), and the
    // second follows at 29 + 3000 = 3029 (0x0BD5).
    const ByteBuffer table{'/', 'a', '.', 'g', 'i', 'f', ' ', 0x00, 0x1D, 0x0B, 0xB8, '/', 'i', 'n', 'd', 'e', 'x',
        '.', 'h', 't', 'm', 'l', ' ', 0x0B, 0xD5, 0x00, 0x64, '$', '$'};
    EXPECT_EQ(prefix(image, table.size()), table);
    EXPECT_EQ(ByteBuffer(image.begin() + 0x1D, image.begin() + 0x1D + 3000), files[0].content);
    EXPECT_EQ(ByteBuffer(image.begin() + 0x0BD5, image.end()), files[1].content);
}

// An empty file keeps its table entry but adds no content, so a shared offset is valid and must
// not be taken for a duplicate or an overlap.
TEST(WebImageBuild, EmptyFileSharesOffsetWithNextFile)
{
    const ByteBuffer image = build({file("e", 0), file("f", 3)}, WebLayout::Standard);
    // Entries "/e " + 4 and "/f " + 4, then "$$": the content starts at 16.
    EXPECT_EQ(prefix(image, 16),
        (ByteBuffer{'/', 'e', ' ', 0x00, 0x10, 0x00, 0x00, '/', 'f', ' ', 0x00, 0x10, 0x00, 0x03, '$', '$'}));
}

TEST(WebImageBuild, NameBytesAreCopiedUnchanged)
{
    // Non-ASCII names arrive as the bytes of the local 8-bit name.
    const std::string name = "\xC3\xA4pfel.htm";
    const ByteBuffer image = build({file(name, 1)}, WebLayout::Standard);
    // Starts one byte in, past the slash that the builder puts before the name.
    EXPECT_EQ(ByteBuffer(image.begin() + 1, image.begin() + 1 + static_cast<std::ptrdiff_t>(name.size())),
        ByteBuffer(name.begin(), name.end()));
}

struct LimitCase {
    const char* label;
    WebLayout layout;
    // Size of the whole image, table and end mark included; the test subtracts the overhead to get
    // the size of its one file.
    std::size_t imageSize;
    bool fits;
};

class WebImageLimit : public ::testing::TestWithParam<LimitCase> {};

// The limit is on the total size, not on the numbers in the entry. At 65536 bytes in the standard
// layout the offset is 9 and the length 65527, which both fit 16 bits, yet the build must be
// refused.
TEST_P(WebImageLimit, RefusesImagesThatDoNotFitTheirFields)
{
    const LimitCase& c = GetParam();
    // One file "x": the table and the end mark take 9 (standard) or 16 (Fat 24) bytes.
    const std::size_t overhead = c.layout == WebLayout::Standard ? 9 : 16;
    const std::vector<CWWWFile> files{file("x", c.imageSize - overhead)};
    // webImageSize gives the full size even for a list that the builder refuses, which confirms
    // that the case sits exactly on its boundary.
    ASSERT_EQ(webImageSize(files, c.layout), c.imageSize);
    // Starts with bytes in it so that the refusal branch shows the builder clearing old content.
    ByteBuffer image{1, 2, 3};
    const WebImageBuild r = buildWebImage(files, c.layout, image);
    EXPECT_EQ(r.ok, c.fits);
    if (c.fits) {
        EXPECT_EQ(image.size(), c.imageSize);
        const auto back = readWebImage(image, c.layout);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->at(0).content.size(), c.imageSize - overhead);
    } else {
        EXPECT_TRUE(image.empty());
        EXPECT_NE(r.error.find(std::to_string(c.imageSize)), std::string::npos) << r.error;
    }
}

INSTANTIATE_TEST_SUITE_P(Boundaries, WebImageLimit,
    ::testing::Values(LimitCase{"StandardLargest", WebLayout::Standard, 65535, true},
        LimitCase{"StandardTooLarge", WebLayout::Standard, 65536, false},
        LimitCase{"Fat24Largest", WebLayout::Fat24, 16777215, true},
        LimitCase{"Fat24TooLarge", WebLayout::Fat24, 16777216, false}),
    [](const auto& tc) { return std::string(tc.param.label); });

// A space ends the path in the table, so a name holding one could not be read back whole. One bad
// name refuses the whole list, even after a good one, and the error quotes it.
TEST(WebImageBuild, RefusesNameWithSpace)
{
    ByteBuffer image;
    const WebImageBuild r = buildWebImage(std::vector{file("ok.htm", 2), file("my page.htm", 2)}, WebLayout::Fat24, image);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(image.empty());
    EXPECT_NE(r.error.find("\"my page.htm\""), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("space"), std::string::npos) << r.error;
}

TEST(WebImageRead, ReadsBackWhatWasBuilt)
{
    const std::vector<CWWWFile> files{file("a.gif", 300, 3), file("empty.txt", 0), file("index.html", 70, 5)};
    for (WebLayout layout : {WebLayout::Standard, WebLayout::Fat24}) {
        const auto entries = readWebImage(build(files, layout), layout);
        ASSERT_TRUE(entries);
        ASSERT_EQ(entries->size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            // The path comes back with the slash stored in the table, while file names go in
            // without it.
            EXPECT_EQ((*entries)[i].path, "/" + files[i].fileName);
            EXPECT_EQ((*entries)[i].content, files[i].content);
        }
    }
    // The end mark alone is a valid image: it reads as an empty list, not as the missing result
    // that a refused image gives.
    EXPECT_EQ(readWebImage(ByteBuffer{0x24, 0x24}, WebLayout::Standard), std::vector<WebEntry>{});
}

// The cut falls in turn in the signature, the table, the end mark and the contents. Even the
// longest cut must fail: the standard image has 33 bytes and its second file covers 29 to 32, so
// 32 bytes leave that file one short.
TEST(WebImageRead, EveryTruncationIsRefused)
{
    for (WebLayout layout : {WebLayout::Standard, WebLayout::Fat24}) {
        const ByteBuffer image = build({file("a.htm", 5), file("b.htm", 4)}, layout);
        for (std::size_t n = 0; n < image.size(); ++n)
            EXPECT_FALSE(readWebImage(ByteView(image).first(n), layout)) << "length " << n;
    }
}

// When an entry points to a bad place, breakOffset is the first byte of that entry in the table,
// not the place it points to. Such an entry still counts in entriesRead, because its fields could
// be read.
struct MalformedCase {
    const char* label;
    WebLayout layout;
    ByteBuffer image;
    std::size_t breakOffset; // where the scan says the image breaks
    const char* reason;      // a part of the scan's text
    std::size_t entriesRead; // entries the scan gives before the break
};

class WebImageMalformed : public ::testing::TestWithParam<MalformedCase> {};

// Runs over the same cases as the scan test below, so the reader must refuse whatever the scan
// finds broken.
TEST_P(WebImageMalformed, GivesNothing) { EXPECT_FALSE(readWebImage(GetParam().image, GetParam().layout)); }

TEST_P(WebImageMalformed, ScanSaysWhereItBreaks)
{
    const MalformedCase& c = GetParam();
    const WebImageScan scan = scanWebImage(c.image, c.layout);
    EXPECT_FALSE(scan.ok);
    EXPECT_EQ(scan.breakOffset, c.breakOffset);
    EXPECT_NE(scan.error.find(c.reason), std::string::npos) << scan.error;
    EXPECT_EQ(scan.entries.size(), c.entriesRead);
}

// Each case breaks one rule. In "ContentPastEnd" offset 9 plus length 2 is 11, past the 10 bytes
// there. "OffsetPastEnd" shows that the offset is checked even when the length is 0. In
// "SecondEntryBroken" the first entry is sound, since an empty file may start right at the end (16
// of 16), and the break is at 7, where entry 2 begins. In "HugeLengthWraps" 16 + 16777215 is
// 16777231, which cut to 24 bits would be 15 and seem to fit, so the sum needs a wider type.
INSTANTIATE_TEST_SUITE_P(Cases, WebImageMalformed,
    ::testing::Values(MalformedCase{"Empty", WebLayout::Standard, {}, 0, "before the end mark", 0},
        MalformedCase{"SingleDollar", WebLayout::Standard, {'$', 'x'}, 1, "followed by 0x78", 0},
        MalformedCase{"DollarAtEnd", WebLayout::Standard, {'/', 'a', ' ', 0, 7, 0, 0, '$'}, 7, "inside the end mark", 1},
        MalformedCase{"EntryWithoutSlash", WebLayout::Standard, {'a', ' ', 0, 7, 0, 0, '$', '$'}, 0,
            "entry 1 begins with 0x61", 0},
        MalformedCase{"PathWithoutEnd", WebLayout::Standard, {'/', 'a', 'b', 'c'}, 0, "inside the path of entry 1", 0},
        MalformedCase{"FieldsCutShort", WebLayout::Standard, {'/', 'a', ' ', 0, 9, 0}, 3,
            "offset and length of entry 1 \"/a\"", 0},
        MalformedCase{"NoEndMark", WebLayout::Standard, {'/', 'a', ' ', 0, 6, 0, 0}, 7, "before the end mark", 1},
        MalformedCase{"ContentPastEnd", WebLayout::Standard, {'/', 'a', ' ', 0, 9, 0, 2, '$', '$', 1}, 0,
            "entry 1 \"/a\" (offset 9, length 2) runs past the end of the image (10 bytes)", 1},
        MalformedCase{"OffsetPastEnd", WebLayout::Standard, {'/', 'a', ' ', 0xFF, 0xFF, 0, 0, '$', '$'}, 0,
            "(offset 65535, length 0) runs past", 1},
        MalformedCase{"ContentInsideTable", WebLayout::Standard, {'/', 'a', ' ', 0, 0, 0, 2, '$', '$'}, 0,
            "starts inside the entry table", 1},
        MalformedCase{"SecondEntryBroken", WebLayout::Standard,
            {'/', 'a', ' ', 0, 16, 0, 0, '/', 'b', ' ', 0, 16, 0, 1, '$', '$'}, 7, "entry 2 \"/b\"", 2},
        MalformedCase{"PathBytesShownEscaped", WebLayout::Standard, {'/', 0x01, '"', ' ', 0, 99, 0, 0, '$', '$'}, 0,
            "entry 1 \"/\\x01\\x22\"", 1},
        MalformedCase{"HugeLengthWraps", WebLayout::Fat24,
            {0xA3, 'F', 'F', '2', '4', '/', 'a', ' ', 0, 0, 16, 0xFF, 0xFF, 0xFF, '$', '$'}, 5, "length 16777215", 1},
        MalformedCase{"WrongSignature", WebLayout::Fat24, {0xA3, 'F', 'F', '2', '5', '$', '$'}, 0, "signature", 0},
        MalformedCase{"SignatureOnly", WebLayout::Fat24, {0xA3, 'F', 'F', '2', '4'}, 5, "before the end mark", 0},
        MalformedCase{"StandardReadAsFat24", WebLayout::Fat24, {'$', '$'}, 0, "signature", 0}),
    [](const auto& tc) { return std::string(tc.param.label); });

TEST(WebImageScan, GivesTheTableOfAWellFormedImage)
{
    for (WebLayout layout : {WebLayout::Standard, WebLayout::Fat24}) {
        const std::size_t sig = layout == WebLayout::Fat24 ? 5 : 0;
        const std::size_t field = layout == WebLayout::Fat24 ? 3 : 2;
        const ByteBuffer image = build({file("a.gif", 3000), file("x", 0), file("index.html", 100)}, layout);
        const WebImageScan scan = scanWebImage(image, layout);
        ASSERT_TRUE(scan.ok) << scan.error;
        // Each entry takes its name length, 2 bytes for slash and space, and two number fields.
        // That puts e2, e3 and data at 11, 18 and 36 in the standard layout, and at 18, 27 and 47
        // in Fat 24.
        const std::size_t e2 = sig + 5 + 2 + 2 * field;
        const std::size_t e3 = e2 + 1 + 2 + 2 * field;
        const std::size_t data = e3 + 10 + 2 + 2 * field + 2;
        EXPECT_EQ(scan.dataStart, data);
        // The two numbers after the path are where the entry begins in the table and where its
        // content begins in the image. The empty "x" shares data + 3000 with the file after it.
        EXPECT_EQ(scan.entries, (std::vector<WebTableEntry>{
                                    {"/a.gif", sig, data, 3000},
                                    {"/x", e2, data + 3000, 0},
                                    {"/index.html", e3, data + 3000, 100},
                                }));
    }
}

// The head of an image followed by the files' bytes is the image itself, and the
// head is refused for the same reasons as the image.
TEST(WebImageHead, HeadAndFileBytesMakeTheImage)
{
    for (WebLayout layout : {WebLayout::Standard, WebLayout::Fat24}) {
        const std::vector<CWWWFile> files{file("a.gif", 3000, 7), file("empty", 0), file("index.html", 100, 9)};
        // The head needs just names and sizes, so it can be made before the contents are at hand;
        // these must then follow in the same order.
        std::vector<WebHeadEntry> entries;
        for (const CWWWFile& f : files)
            entries.push_back({f.fileName, f.content.size()});
        ByteBuffer head{0xEE};
        ASSERT_TRUE(buildWebImageHead(entries, layout, head).ok);
        for (const CWWWFile& f : files)
            head.insert(head.end(), f.content.begin(), f.content.end());
        EXPECT_EQ(head, build(files, layout));
    }
}

TEST(WebImageHead, RefusesLikeTheImage)
{
    const std::vector<WebHeadEntry> spaced{{"ok.htm", 1}, {"my page.htm", 1}};
    ByteBuffer head{0xEE};
    const WebImageBuild r = buildWebImageHead(spaced, WebLayout::Fat24, head);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(head.empty());
    EXPECT_NE(r.error.find("\"my page.htm\""), std::string::npos) << r.error;

    // 2 bytes of end mark + 9 of entry: 65,525 bytes of file reach the limit.
    const std::vector<WebHeadEntry> big{{"big", 65525}};
    EXPECT_FALSE(buildWebImageHead(big, WebLayout::Standard, head).ok);
    // One byte less gives an image of 65535 bytes, which fits. The head stays at 11 bytes because
    // the file size counts towards the limit but adds nothing to the head.
    const std::vector<WebHeadEntry> fits{{"big", 65524}};
    EXPECT_TRUE(buildWebImageHead(fits, WebLayout::Standard, head).ok);
    EXPECT_EQ(head.size(), 11u);
}

// A standard image starts with a slash, or with the end mark when it holds no file, so both forms
// are tried. A signature cut short, like the three bytes below, gives no layout at all.
TEST(WebImageDetect, TellsLayoutsApartByFirstBytes)
{
    const std::vector<CWWWFile> files{file("index.html", 10)};
    EXPECT_EQ(detectWebLayout(build(files, WebLayout::Standard)), WebLayout::Standard);
    EXPECT_EQ(detectWebLayout(build(files, WebLayout::Fat24)), WebLayout::Fat24);
    EXPECT_EQ(detectWebLayout(build({}, WebLayout::Standard)), WebLayout::Standard);
    EXPECT_EQ(detectWebLayout(build({}, WebLayout::Fat24)), WebLayout::Fat24);
    EXPECT_EQ(detectWebLayout(ByteBuffer{}), std::nullopt);
    EXPECT_EQ(detectWebLayout(ByteBuffer{0xA3, 'F', 'F'}), std::nullopt);
    EXPECT_EQ(detectWebLayout(ByteBuffer{0x00, 0x31}), std::nullopt);
}

TEST(FirmwareWrap, OneEntryHexHex)
{
    const ByteBuffer bin{1, 2, 3};
    const auto image = wrapFirmwareImage(bin);
    ASSERT_TRUE(image);
    // The content starts at 15 (0x0F): slash, 7 name bytes, space, 4 bytes of numbers and the end
    // mark. The length is 5, not 3, because the wrapper puts 0x55 0xAA before the firmware bytes.
    EXPECT_EQ(*image, (ByteBuffer{0x2F, 0x68, 0x65, 0x78, 0x2E, 0x68, 0x65, 0x78, 0x20, 0x00, 0x0F, 0x00, 0x05, 0x24,
                          0x24, 0x55, 0xAA, 1, 2, 3}));
    const auto entries = readWebImage(*image, WebLayout::Standard);
    ASSERT_TRUE(entries);
    EXPECT_EQ(*entries, (std::vector<WebEntry>{{"/hex.hex", {0x55, 0xAA, 1, 2, 3}}}));
}

// The two added bytes count in the entry length: 65533 + 2 = 65535 fills both length bytes, at 11
// and 12, with 0xFF, and one byte more would wrap to 0. The bound here is that field, not the
// total size, which is already above 65535.
TEST(FirmwareWrap, RefusesFileWhoseEntryLengthWouldWrap)
{
    const auto largest = wrapFirmwareImage(ByteBuffer(65533, 0x11));
    ASSERT_TRUE(largest);
    EXPECT_EQ((*largest)[11], 0xFF);
    EXPECT_EQ((*largest)[12], 0xFF);
    EXPECT_FALSE(wrapFirmwareImage(ByteBuffer(65534, 0x11)));
}

} // namespace
} // namespace ruvo
