/*
 * Checks how a web image becomes assembler include text and how that text reaches a file. Each
 * pair of bytes turns into one dw line with the second byte in front, and an odd last byte is
 * paired with 0xFF. The file tests run in a directory of their own and compare what is on disk
 * with includeText of the same image, so they rely on the text tests for the format itself. Saving
 * from a file list builds the image first and writes only if that worked.
 */
#include "webcontent/includeexport.h"
#include "webcontent/webfile.h"
#include "webcontent/webimage.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ruvo {
namespace {

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    // A line is always 12 characters: 6 of prefix, 4 hex digits and the line break. The fixed step
    // finds each line without searching.
    for (std::size_t at = 0; at < text.size(); at += 12) {
        EXPECT_EQ(text.substr(at, 6), " dw 0x");
        EXPECT_EQ(text.substr(at + 10, 2), "\r\n");
        out.push_back(text.substr(at + 6, 4));
    }
    return out;
}

TEST(IncludeText, EmptyListImages)
{
    EXPECT_EQ(includeText(ByteBuffer{0x24, 0x24}), " dw 0x2424\r\n");
    // Seven bytes need four words. A3 46 becomes 46A3, and the last 24 has no partner, so FF takes
    // the high half.
    EXPECT_EQ(words(includeText(ByteBuffer{0xA3, 0x46, 0x46, 0x32, 0x34, 0x24, 0x24})),
        (std::vector<std::string>{"46A3", "3246", "2434", "FF24"}));
}

TEST(IncludeText, OneFileImage)
{
    CWWWFile f;
    f.fileName = "index.html";
    f.content.assign(100, 0xAB);
    ByteBuffer image;
    ASSERT_TRUE(buildWebImage(std::vector{f}, WebLayout::Standard, image).ok);
    const std::string text = includeText(image);
    // The table entry takes 16 bytes (slash, 10 of name, space, 2 of offset, 2 of length), the end
    // mark 2 and the page 100. These 118 bytes make 59 lines.
    ASSERT_EQ(text.size(), 59u * 12);
    const auto w = words(text);
    EXPECT_EQ(w[0], "692F");
    EXPECT_EQ(w[1], "646E");
    EXPECT_EQ(w[58], "ABAB");
}

TEST(IncludeText, DigitsAreUpperCaseAndSecondByteFirst)
{
    EXPECT_EQ(includeText(ByteBuffer{0x0a, 0xfe, 0x00}), " dw 0xFE0A\r\n dw 0xFF00\r\n");
    EXPECT_EQ(includeText(ByteBuffer{}), "");
}

TEST(IncludeFilePath, AppendsExtensionUnlessPresentInLowerCase)
{
    // Only a lower-case .inc at the very end counts: neither one in a directory name nor a bare
    // inc without the dot will do.
    const std::pair<std::string, std::string> cases[] = {
        {"image.INC", "image.INC.inc"},
        {"image.inc", "image.inc"},
        {"image", "image.inc"},
        {"dir.inc/image", "dir.inc/image.inc"},
        {"inc", "inc.inc"},
    };
    for (const auto& [chosen, saved] : cases)
        EXPECT_EQ(includeFilePath(chosen), saved) << chosen;
}

class IncludeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name is part of the path, so tests of this fixture that run at the same time
        // don't share a directory.
        dir = std::filesystem::temp_directory_path()
            / ("ruvo_inc_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(IncludeFileTest, FileHoldsTheTextAndReplacesOldContent)
{
    // Odd and longer than one write chunk, so the last line and the chunk seams are covered.
    ByteBuffer image(3 * 8192 + 1);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 31 + 7);
    const std::string path = (dir / "web.inc").string();
    // The 24577 image bytes give 12289 lines or 147468 characters. The old content is longer, so
    // leftovers would show if the file were not cut.
    ASSERT_TRUE(writeFileBytes(path, ByteBuffer(200000, 'x')));
    ASSERT_TRUE(writeIncludeFile(path, image));
    const auto written = readFileBytes(path);
    ASSERT_TRUE(written);
    const std::string expected = includeText(image);
    EXPECT_EQ(std::string(written->begin(), written->end()), expected);
}

TEST_F(IncludeFileTest, UncreatableFileFails)
{
    // A missing directory is not created, and a path that is itself a directory can't be opened
    // for writing.
    EXPECT_FALSE(writeIncludeFile((dir / "missing" / "web.inc").string(), ByteBuffer{1, 2}));
    EXPECT_FALSE(writeIncludeFile(dir.string(), ByteBuffer{1, 2}));
}

TEST_F(IncludeFileTest, SaveBuildsInTheChosenLayout)
{
    CWWWFile f;
    f.fileName = "a.htm";
    f.content = {1, 2, 3};
    const std::vector<CWWWFile> files{f};
    ByteBuffer webImage;

    const IncludeExport saved = saveIncludeFile((dir / "image.INC").string(), files, WebLayout::Fat24, webImage);
    ASSERT_TRUE(saved.written) << saved.error;
    EXPECT_EQ(saved.path, (dir / "image.INC.inc").string());
    // The layout's opening bytes take 5, the entry 13, the end mark 2 and the page 3. The image
    // keeps its odd size of 23; the filler byte exists in the text alone.
    ASSERT_EQ(webImage.size(), 5u + 13 + 2 + 3);
    EXPECT_EQ(webImage[0], 0xA3);
    const auto text = readFileBytes(saved.path);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->begin(), text->end()), includeText(webImage));

    const IncludeExport none = saveIncludeFile((dir / "empty").string(), {}, WebLayout::Standard, webImage);
    EXPECT_FALSE(none.written);
    // An empty list is no failure: nothing is written and the error stays empty, so callers must
    // look at both fields.
    EXPECT_EQ(none.error, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.inc"));

    // A space ends the name in the image's table, so a name that holds one is refused before a
    // file appears. The list made above has its own copy of the record and keeps a.htm.
    f.fileName = "a b.htm";
    const IncludeExport refused = saveIncludeFile((dir / "sp").string(), std::vector{f}, WebLayout::Standard, webImage);
    EXPECT_FALSE(refused.written);
    EXPECT_NE(refused.error.find("space"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "sp.inc"));

    const IncludeExport uncreatable =
        saveIncludeFile((dir / "no" / "x").string(), files, WebLayout::Standard, webImage);
    EXPECT_FALSE(uncreatable.written);
    EXPECT_NE(uncreatable.error.find("x.inc"), std::string::npos);
}

TEST_F(IncludeFileTest, WebFileRecordFromPath)
{
    const std::string path = (dir / "Logo.GIF").string();
    ASSERT_TRUE(writeFileBytes(path, ByteBuffer{1, 2, 3}));
    const auto f = loadWebFile(path);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->fileName, "Logo.GIF");
    EXPECT_EQ(f->content, (ByteBuffer{1, 2, 3}));
    EXPECT_EQ(f->length, 3);
    // A missing file and a directory both give no record.
    EXPECT_FALSE(loadWebFile((dir / "none.htm").string()));
    EXPECT_FALSE(loadWebFile(dir.string()));
}

} // namespace
} // namespace ruvo
