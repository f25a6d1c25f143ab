/*
 * Checks how image files are read and refused before an upgrade uses them. The first tests work on
 * bytes in memory: the header's layout, its version words, and the texts that say where an image
 * breaks. The ImageLoaderTest cases then write real files and pass them through the loaders, which
 * hand back a result and send their refusals to a report function that collects them in a list.
 * Comparing that list shows both the wording and how many reports a refusal makes. The last tests
 * load all three images together, where the order bin, bi2, web decides what is still loaded after
 * a failure.
 */
#include "reflasher/images/firmwareimage.h"
#include "reflasher/images/imageloader.h"
#include "webcontent/webfile.h"
#include "webcontent/webimagecheck.h"
#include "../webcontent/badwebimages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace ruvo {
namespace {

// A firmware file: 16 bytes before the header, the header, then `tail` bytes.
ByteBuffer imageFile(std::array<std::uint8_t, 4> version, std::array<std::uint8_t, 4> minimum,
    std::uint32_t type = 0x00000102, std::size_t tail = 10, std::string_view magic = "Varnok")
{
    ByteBuffer f;
    // 34 is the end of the header: 16 bytes before it, 6 of magic text, 4 of type and two version
    // words of 4 bytes each. With the default tail of 10 the file has 44 bytes, the size quoted in
    // the texts below.
    f.reserve(34 + tail);
    f.assign(16, 0xEE);
    f.insert(f.end(), magic.begin(), magic.end());
    // The most significant byte goes first: 0x00000102 is stored as 00 00 01 02.
    appendBe32(f, type);
    f.insert(f.end(), version.begin(), version.end());
    f.insert(f.end(), minimum.begin(), minimum.end());
    f.insert(f.end(), tail, 0x5A);
    return f;
}

// One decoded header. The label becomes part of the test's name, so it has to be unique and made
// of letters and digits; `expected` also supplies the type that is written into the file.
struct HeaderCase {
    const char* label;
    std::array<std::uint8_t, 4> version;
    std::array<std::uint8_t, 4> minimum;
    ImageHeader expected;
    const char* text;
};

class ImageHeaderDecode : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ImageHeaderDecode, ByTheVersionWordRule)
{
    const HeaderCase& c = GetParam();
    const auto h = readImageHeader(imageFile(c.version, c.minimum, c.expected.imageType));
    // Fatal, because the lines below dereference the result.
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, c.expected);
    EXPECT_EQ(imageVersionText(*h), c.text);
}

constexpr VersionValue v(std::uint16_t major, std::uint16_t minor) { return makeVersion(major, minor); }

// The rule behind the table: a first byte other than zero means hardware in bytes 0 and 1 and
// firmware in bytes 2 and 3, so 02 05 01 0C is hardware 2.5, firmware 1.12. A zero first byte
// means no hardware; byte 1 is then the major number and bytes 2 and 3 one 16-bit minor number, so
// 00 00 01 2C is 0.300. `expected` lists type, firmware, hardware, then the minimum firmware and
// hardware. The text names a hardware range only when both hardware values are present.
INSTANTIATE_TEST_SUITE_P(Cases, ImageHeaderDecode,
    ::testing::Values(
        HeaderCase{"HardwareRange", {0x02, 0x05, 0x01, 0x0C}, {0x01, 0x00, 0x01, 0x00},
            {0x00000102, v(1, 12), v(2, 5), v(1, 0), v(1, 0)}, "1.12  (For Hw 1.0 to 2.5)"},
        HeaderCase{"FirmwareOnly", {0x00, 0x02, 0x00, 0x0E}, {0x01, 0x00, 0x01, 0x00},
            {0x00000102, v(2, 14), kNoVersion, v(1, 0), v(1, 0)}, "2.14"},
        HeaderCase{"MinimumWithoutHardware", {0x02, 0x05, 0x01, 0x0C}, {0x00, 0x01, 0x00, 0x03},
            {0x00000102, v(1, 12), v(2, 5), v(1, 3), kNoVersion}, "1.12"},
        HeaderCase{"SixteenBitMinor", {0x00, 0x00, 0x01, 0x2C}, {0x00, 0x00, 0x00, 0x00},
            {0x00000102, v(0, 300), kNoVersion, v(0, 0), kNoVersion}, "0.300"},
        HeaderCase{"TypeIsBigEndian", {0xFF, 0xFF, 0xFF, 0xFF}, {0x01, 0x02, 0x03, 0x04},
            {0xA1B2C3D4, v(255, 255), v(255, 255), v(3, 4), v(1, 2)}, "255.255  (For Hw 1.2 to 255.255)"}),
    [](const auto& tc) { return std::string(tc.param.label); });

TEST(ImageHeaderRead, RefusesShortFilesAndWrongMagic)
{
    // With no tail the file ends exactly with its header, the shortest length that can be
    // accepted.
    const ByteBuffer good = imageFile({1, 0, 1, 0}, {1, 0, 1, 0}, 1, 0);
    ASSERT_EQ(good.size(), 34u);
    EXPECT_TRUE(readImageHeader(good));
    // Tries each shorter length from 0 to 33 bytes, so a check that is off by one shows up, as
    // does a read past the end.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(readImageHeader(ByteView(good).first(n))) << n;
    EXPECT_FALSE(readImageHeader(imageFile({1, 0, 1, 0}, {1, 0, 1, 0}, 1, 0, "varnok")));
    EXPECT_FALSE(readImageHeader(imageFile({1, 0, 1, 0}, {1, 0, 1, 0}, 1, 0, "Varnox")));
}

// A refusal names the byte where the image breaks, the field and what it should hold.
TEST(ImageHeaderRead, ARefusalNamesTheByteTheFieldAndTheExpectedValue)
{
    const ByteBuffer good = imageFile({1, 0, 1, 0}, {1, 0, 1, 0}, 1, 0);
    EXPECT_EQ(imageHeaderProblem(ImageKind::Bin, good), "");
    // For a file cut short the breaking byte is its own length, since that is the first byte
    // missing: 20 bytes give "byte 20 of 20". Only the start of the text is compared.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::string problem = imageHeaderProblem(ImageKind::Bin, ByteView(good).first(n));
        EXPECT_EQ(problem.rfind("The *.bin image breaks at byte " + std::to_string(n) + " of " + std::to_string(n)
                      + ": the file ends before the end of its header (bytes 16 to 33): at least 34 bytes are expected",
                      0),
            0u)
            << problem;
    }
    // `breaksAt` is 16, where the magic text starts, plus the index of its first wrong character:
    // "Varnox" differs at index 5, which gives 21.
    const struct {
        const char* magic;
        std::size_t breaksAt;
        const char* reads;
    } cases[] = {
        {"varnok", 16, "\"varnok\""},
        {"Varnox", 21, "\"Varnox\""},
        {"Va\0\xff\"k", 18, "\"Va\\x00\\xFF\\x22k\""}, // bytes that are not text are shown by their value
    };
    for (const auto& c : cases) {
        // The length is given because one of the magic texts holds a zero byte, where a plain C
        // string would end.
        const ByteBuffer file = imageFile({1, 0, 1, 0}, {1, 0, 1, 0}, 1, 10, std::string_view(c.magic, 6));
        EXPECT_EQ(imageHeaderProblem(ImageKind::Bi2, file),
            "The *.bi2 image breaks at byte " + std::to_string(c.breaksAt) + " of 44: its magic text (bytes 16 to 21) reads "
                + c.reads + " where \"Varnok\" is expected");
    }
}

TEST(ImageTexts, LengthAndNames)
{
    EXPECT_EQ(lengthText(65536), "65536 Bytes");
    EXPECT_EQ(lengthText(0), "0 Bytes");
    EXPECT_EQ(fileNameOf("/home/u/fw/module.bin"), "module.bin");
    EXPECT_EQ(fileNameOf("module.bin"), "module.bin");
    EXPECT_EQ(missingFileMessage(ImageKind::Bin), "The *.bin file does not exist.");
    EXPECT_EQ(missingFileMessage(ImageKind::Bi2), "The *.bi2 file does not exist.");
    EXPECT_EQ(missingFileMessage(ImageKind::Web), "The *.web file does not exist.");
    // The tried paths follow in the order given, separated by commas; without any, that sentence
    // is left out, as in the lines above.
    EXPECT_EQ(missingFileMessage(ImageKind::Bin, {"/a/fw.bin", "/b/fw.bin"}),
        "The *.bin file does not exist. Tried: /a/fw.bin, /b/fw.bin");
    EXPECT_EQ(notValidMessage(ImageKind::Bin), "Bin file not valid.");
    EXPECT_EQ(notValidMessage(ImageKind::Bi2), "Bi2 file not valid.");
    EXPECT_EQ(notValidMessage(ImageKind::Web), "Web file not valid.");
}

TEST(ImageExtension, ExactAndCaseSensitive)
{
    // Only what follows the last dot of the file name counts. A folder named dir.bin doesn't help
    // a file without an extension, "fw.bin.bak" is refused, and "a.b.bin" is accepted.
    const std::tuple<ImageKind, const char*, bool> cases[] = {
        {ImageKind::Bin, "/x/fw.bin", true},
        {ImageKind::Bin, "/x/FW.BIN", false},
        {ImageKind::Bin, "/x/fw.bin.bak", false},
        {ImageKind::Bin, "/x/fw", false},
        {ImageKind::Bin, "/x/dir.bin/fw", false},
        {ImageKind::Bin, "/x/a.b.bin", true},
        {ImageKind::Bin, "/x/fw.bi2", false},
        {ImageKind::Bi2, "/x/dev.bi2", true},
        {ImageKind::Web, "/x/site.web", true},
        {ImageKind::Web, "/x/site.Web", false},
    };
    for (const auto& [kind, path, ok] : cases)
        EXPECT_EQ(hasImageExtension(kind, path), ok) << path;
}

// Gives each test a folder of its own and a list of what the loaders reported. A test that loads
// several times has to clear `reports` in between, since recorder() only appends.
class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number and the test's name keep tests that run at the same time out of each
        // other's files.
        dir = std::filesystem::temp_directory_path()
            / ("ruvo_images_" + std::to_string(::getpid()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Returns the full path, so the call can stand directly as a loader's argument. A failed write
    // is recorded as a test failure but doesn't stop the test.
    std::string put(const std::string& name, const ByteBuffer& bytes)
    {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(writeFileBytes(path, bytes));
        return path;
    }
    // The returned function holds a pointer to this fixture and must not outlive the test.
    ImageReport recorder()
    {
        return [this](const std::string& m) { reports.push_back(m); };
    }

    std::filesystem::path dir;
    std::vector<std::string> reports;
};

TEST_F(ImageLoaderTest, LoadsBinWithRecordAndTexts)
{
    const ByteBuffer bytes = imageFile({0x02, 0x05, 0x01, 0x0C}, {0x01, 0x00, 0x01, 0x00});
    const ImageLoadResult r = loadBinImage(put("module.bin", bytes), recorder());
    ASSERT_TRUE(r.ok);
    // A result can be ok and still hold no image, so both are checked before the image is used.
    ASSERT_TRUE(r.image);
    EXPECT_EQ(r.image->bytes, bytes);
    EXPECT_EQ(r.image->fileName, "module.bin");
    EXPECT_EQ(r.image->lengthText, "44 Bytes");
    EXPECT_EQ(r.image->versionText, "1.12  (For Hw 1.0 to 2.5)");
    ASSERT_TRUE(r.image->header);
    EXPECT_EQ(r.image->header->imageFirmware, makeVersion(1, 12));
    EXPECT_TRUE(reports.empty());
}

// A web image has no firmware header, so a successful load leaves the header and the version text
// empty.
TEST_F(ImageLoaderTest, WebFileIsLoadedWhole)
{
    const ByteBuffer image = test::twoPageWebImage();
    const ImageLoadResult r = loadWebImage(put("site.web", image), recorder());
    ASSERT_TRUE(r.ok && r.image);
    EXPECT_FALSE(r.image->header);
    EXPECT_EQ(r.image->bytes, image);
    EXPECT_EQ(r.image->lengthText, "102 Bytes");
    EXPECT_EQ(r.image->versionText, "");
    EXPECT_TRUE(reports.empty());
}

// Its upload would erase the module's web area first: a file that is not a web
// image is refused, naming the byte where it breaks.
TEST_F(ImageLoaderTest, WebFileThatIsNotAWebImageIsRefused)
{
    for (const test::BadWebImage& bad : test::badWebImages()) {
        SCOPED_TRACE(bad.name);
        reports.clear();
        const std::string path = put(std::string(bad.name) + ".web", bad.bytes);
        ImageSet images;
        EXPECT_FALSE(loadImageFiles("0", "0", path, images, recorder()));
        EXPECT_FALSE(images.web);
        // Two reports, in this order: the loader's detailed reason, then the short verdict that
        // loadImageFiles adds. Fatal, as both are indexed below.
        ASSERT_EQ(reports.size(), 2u);
        const std::string prefix = "The *.web file \"" + path + "\" is refused: the ";
        EXPECT_EQ(reports[0].substr(0, prefix.size()), prefix) << reports[0];
        // The reason has to contain the web image check's own error text, so the user reads the
        // same finding that checkWebImage gives.
        EXPECT_NE(reports[0].find(checkWebImage(bad.bytes).error), std::string::npos) << reports[0];
        EXPECT_EQ(reports[1], "Web file not valid.");
    }
}

// The marker is a success without an image, which sets it apart from a refusal, where ok is false.
// No file named "0" is looked for or reported.
TEST_F(ImageLoaderTest, MarkerZeroMeansNoImage)
{
    for (auto load : {loadBinImage, loadBi2Image, loadWebImage}) {
        const ImageLoadResult r = load("0", recorder());
        EXPECT_TRUE(r.ok);
        EXPECT_FALSE(r.image);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(ImageLoaderTest, RefusalsAreReported)
{
    const ByteBuffer valid = imageFile({0x00, 0x02, 0x00, 0x0E}, {0, 1, 0, 0});
    // A folder with a fitting name has to be treated like a file that does not exist.
    std::filesystem::create_directories(dir / "folder.bin");
    // put() writes the files while this table is being built, so the paths exist before the loop
    // starts. The rows with a wrong extension hold a sound firmware header and get the extension
    // message alone. In the last row the 20 bytes end inside the magic text, and the length is
    // what is reported.
    const std::tuple<ImageLoadResult (*)(const std::string&, const ImageReport&), std::string, std::string>
        cases[] = {
            {loadBinImage, (dir / "none.bin").string(), "The *.bin file does not exist. Tried: " + (dir / "none.bin").string()},
            {loadBi2Image, (dir / "none.bi2").string(), "The *.bi2 file does not exist. Tried: " + (dir / "none.bi2").string()},
            {loadWebImage, (dir / "none.web").string(), "The *.web file does not exist. Tried: " + (dir / "none.web").string()},
            {loadBinImage, (dir / "folder.bin").string(), "The *.bin file does not exist. Tried: " + (dir / "folder.bin").string()},
            {loadBinImage, put("FW.BIN", valid),
                "Wrong file extension. \"FW.BIN\" ends in \".BIN\" where \".bin\" is expected (upper and lower case differ)."},
            {loadWebImage, put("site.bin", valid),
                "Wrong file extension. \"site.bin\" ends in \".bin\" where \".web\" is expected (upper and lower case differ)."},
            {loadBi2Image, put("firmware", valid),
                "Wrong file extension. \"firmware\" has no extension where \".bi2\" is expected (upper and lower case differ)."},
            {loadBinImage, put("lower.bin", imageFile({1, 0, 1, 0}, {1, 0, 1, 0}, 1, 10, "varnok")),
                "This file is not valid ! The *.bin image breaks at byte 16 of 44: its magic text (bytes 16 to 21) "
                "reads \"varnok\" where \"Varnok\" is expected."},
            {loadBi2Image, put("short.bi2", ByteBuffer(valid.begin(), valid.begin() + 20)),
                "This file is not valid ! The *.bi2 image breaks at byte 20 of 20: the file ends before the end of its "
                "header (bytes 16 to 33): at least 34 bytes are expected."},
        };
    for (const auto& [load, path, message] : cases) {
        reports.clear();
        const ImageLoadResult r = load(path, recorder());
        EXPECT_FALSE(r.ok) << path;
        EXPECT_FALSE(r.image) << path;
        // Comparing the whole list also proves that a loader called directly reports once; the
        // second, short verdict comes only from loadImageFiles.
        EXPECT_EQ(reports, std::vector<std::string>{message}) << path;
    }
}

TEST_F(ImageLoaderTest, BinMustFitTheHexHexEntry)
{
    // 34 bytes of header and what precedes it plus 65499 of tail make 65533, the largest size
    // accepted. Adding the two lead bytes of an upload gives 65535, the largest 16-bit number.
    const ByteBuffer largest = imageFile({0, 2, 0, 14}, {0, 1, 0, 0}, 1, 65533 - 34);
    EXPECT_TRUE(loadBinImage(put("largest.bin", largest), recorder()).ok);
    EXPECT_TRUE(reports.empty());

    // One byte more than the limit; the report has to name the limit itself.
    const ByteBuffer tooLarge = imageFile({0, 2, 0, 14}, {0, 1, 0, 0}, 1, 65534 - 34);
    EXPECT_FALSE(loadBinImage(put("large.bin", tooLarge), recorder()).ok);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("65533"), std::string::npos) << reports[0];
    // A device image is not wrapped, so its size is not limited here.
    EXPECT_TRUE(loadBi2Image(put("large.bi2", tooLarge), recorder()).ok);
}

TEST_F(ImageLoaderTest, UnreadableFileIsReported)
{
    // Permissions don't stop root, so the load would succeed and the test would fail for no
    // reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const std::string path = put("locked.web", ByteBuffer{1});
    // The file can still be removed afterwards: deleting it needs rights on the folder, not on the
    // file.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    EXPECT_FALSE(loadWebImage(path, recorder()).ok);
    EXPECT_EQ(reports, std::vector<std::string>{"The *.web file cannot be read."});
}

TEST_F(ImageLoaderTest, LoadAllStopsAtFirstFailure)
{
    const std::string bin = put("m.bin", imageFile({2, 5, 1, 12}, {1, 0, 1, 0}));
    const std::string bi2 = put("d.bi2", imageFile({0, 3, 0, 1}, {0, 1, 0, 0}));
    // Two bytes are enough here: the check accepts them as a web image.
    const std::string web = put("s.web", ByteBuffer{0x24, 0x24});
    // 20 zero bytes are too short and have a wrong magic text as well. The report expected below
    // names byte 20, so the length is judged before the magic text.
    const std::string badBin = put("bad.bin", ByteBuffer(20, 0));

    // The same set is used for all the calls, which shows that each call replaces what an earlier
    // one left in it.
    ImageSet images;
    EXPECT_TRUE(loadImageFiles(bin, bi2, web, images, recorder()));
    EXPECT_TRUE(images.bin && images.bi2 && images.web);
    EXPECT_TRUE(reports.empty());

    // An invalid *.bin leaves the valid *.bi2 unloaded too, and drops what was held.
    EXPECT_FALSE(loadImageFiles(badBin, bi2, web, images, recorder()));
    EXPECT_FALSE(images.bin || images.bi2 || images.web);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].rfind("This file is not valid ! The *.bin image breaks at byte 20 of 20: ", 0), 0u) << reports[0];
    EXPECT_EQ(reports[1], "Bin file not valid.");

    reports.clear();
    // Images loaded before the failing one stay in the set: the *.bi2 is kept although the *.web
    // is missing. A caller therefore has to go by the return value, not by what the set holds.
    EXPECT_FALSE(loadImageFiles("0", bi2, (dir / "gone.web").string(), images, recorder()));
    EXPECT_FALSE(images.bin);
    EXPECT_TRUE(images.bi2);
    EXPECT_FALSE(images.web);
    EXPECT_EQ(reports,
        (std::vector<std::string>{"The *.web file does not exist. Tried: " + (dir / "gone.web").string(),
            "Web file not valid."}));

    // A command-line image found nowhere: the refusal names every path that was looked at.
    reports.clear();
    // One list of paths for each image, in the order bin, bi2, web. The path that was asked for is
    // itself the first entry of its list.
    EXPECT_FALSE(loadImageFiles((dir / "gone.bin").string(), "0", "0", images, recorder(),
        TriedPaths {{(dir / "gone.bin").string(), "/opt/varnok/gone.bin"}, {}, {}}));
    EXPECT_EQ(reports,
        (std::vector<std::string>{
            "The *.bin file does not exist. Tried: " + (dir / "gone.bin").string() + ", /opt/varnok/gone.bin",
            "Bin file not valid."}));

    reports.clear();
    // Three markers are a valid request for nothing: it succeeds and leaves the set empty.
    EXPECT_TRUE(loadImageFiles("0", "0", "0", images, recorder()));
    EXPECT_FALSE(images.bin || images.bi2 || images.web);
}

} // namespace
} // namespace ruvo
