// The built ruvo-image program: pack and unpack in both layouts, the refusals,
// the include export and info, run as a user or a build pipeline runs it.
#include "runtool.h"

#include "common/core/bytes.h"
#include "webcontent/includeexport.h"
#include "webcontent/webimage.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <map>
#include <numeric>

namespace fs = std::filesystem;
using namespace ruvo;
using ruvotest::runTool;
using ruvotest::ToolRun;

namespace {

using Tree = std::map<std::string, std::string>; // path below the folder -> content

// Creates the missing parent folders first, so a tree may name "img/icons/empty.gif" without
// listing its folders.
void writeFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    // Binary mode and an explicit size keep zero bytes and line ends as given; the patterns below
    // contain zero bytes.
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

void writeTree(const fs::path& folder, const Tree& tree)
{
    // Needed for an empty tree, where no writeFile call would create the folder.
    fs::create_directories(folder);
    for (const auto& [path, content] : tree)
        writeFile(folder / path, content);
}

// Reads a folder back into the form writeTree takes, so that a comparison with == covers missing,
// extra and changed files at once. Folders without files do not show up in the result. The
// iterator does not descend into linked folders.
Tree treeOf(const fs::path& folder)
{
    Tree tree;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            tree[e.path().lexically_relative(folder).generic_string()] = ruvotest::readText(e.path());
    return tree;
}

// Makes repeatable binary content. Byte i is (i * 31 + seed) modulo 256, so seed 7 starts 7, 38,
// 69. As 31 is odd, 256 bytes in a row hold every byte value once, zero and line ends included.
std::string pattern(std::size_t size, int seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(seed)) & 0xFF);
    return s;
}

// A small site: folders, an empty file, binary bytes, an 8-bit name.
const Tree kSite = {
    {"index.html", "<html><body>Ruvo</body></html>"},
    {"css/site.css", "body { margin: 0 }"},
    {"img/logo.gif", pattern(3000, 7)},
    {"img/icons/empty.gif", ""},
    {"caf\xE9.htm", pattern(17, 3)},
    {"a.b", "x"},
};

// Null means that no option is passed: the standard layout is what pack makes by default.
const char* layoutOption(WebLayout layout) { return layout == WebLayout::Fat24 ? "--fat24" : nullptr; }

// Base of the fixtures here: a private folder root_ from TempFolderTest and short calls for
// running the tool on paths below it.
class ImageTool : public ruvotest::TempFolderTest {
protected:
    // root_ also holds the captured output while the tool runs. runTool removes those two files
    // before it returns, so a later treeOf(root_) does not see them.
    ToolRun run(std::vector<std::string> args) { return runTool(RUVO_IMAGE_BIN, args, root_); }

    ToolRun pack(const fs::path& folder, const fs::path& output, WebLayout layout)
    {
        std::vector<std::string> args{"pack", folder.string(), "-o", output.string()};
        // The option is added only if there is one, since a null pointer must not be turned into a
        // std::string.
        if (const char* option = layoutOption(layout))
            args.push_back(option);
        return run(args);
    }
};

// Runs each of its tests once per layout; GetParam() is the layout.
class ImageToolLayouts : public ImageTool, public ::testing::WithParamInterface<WebLayout> {};

TEST_P(ImageToolLayouts, PackThenUnpackGivesTheSameFiles)
{
    writeTree(root_ / "site", kSite);
    const ToolRun packed = pack(root_ / "site", root_ / "site.web", GetParam());
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    EXPECT_EQ(packed.out, "");
    const std::string image = ruvotest::readText(root_ / "site.web");
    // The layout is recognised from the image bytes alone, so this shows that the option reached
    // the builder.
    EXPECT_EQ(detectWebLayout(ByteView(reinterpret_cast<const std::uint8_t*>(image.data()), image.size())), GetParam());

    // Neither "out" nor "out/new" exists yet, so unpack has to create the output folder together
    // with its parent.
    const ToolRun unpacked = run({"unpack", (root_ / "site.web").string(), "-o", (root_ / "out/new").string()});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    EXPECT_EQ(unpacked.err, "");
    EXPECT_EQ(treeOf(root_ / "out/new"), kSite);
    EXPECT_TRUE(fs::is_directory(root_ / "out/new/img/icons"));
}

// The image is the one the builder makes of the same files in path order.
TEST_P(ImageToolLayouts, PackedImageIsTheBuildersImageInPathOrder)
{
    writeTree(root_ / "site", kSite);
    ASSERT_EQ(pack(root_ / "site", root_ / "site.web", GetParam()).exitCode, 0);
    // The expected image comes straight from buildWebImage, without the tool, so a wrong order or
    // a changed path in pack shows as a byte difference.
    std::vector<CWWWFile> files;
    for (const auto& [path, content] : kSite) // std::map: byte order of the paths
        files.push_back({path, ByteBuffer(content.begin(), content.end()), static_cast<std::int32_t>(content.size())});
    ByteBuffer expected;
    ASSERT_TRUE(buildWebImage(files, GetParam(), expected).ok);
    EXPECT_EQ(ruvotest::readText(root_ / "site.web"), std::string(expected.begin(), expected.end()));
}

TEST_P(ImageToolLayouts, SameFolderGivesSameBytes)
{
    // The same files created in the opposite order, so the folders list them differently.
    writeTree(root_ / "one", kSite);
    // Not done through writeTree, which would create the files in map order again.
    fs::create_directories(root_ / "two");
    for (auto it = kSite.rbegin(); it != kSite.rend(); ++it)
        writeFile(root_ / "two" / it->first, it->second);
    ASSERT_EQ(pack(root_ / "one", root_ / "1.web", GetParam()).exitCode, 0);
    ASSERT_EQ(pack(root_ / "one", root_ / "2.web", GetParam()).exitCode, 0);
    ASSERT_EQ(pack(root_ / "two", root_ / "3.web", GetParam()).exitCode, 0);
    ASSERT_EQ(pack(root_ / "one" / "", root_ / "4.web", GetParam()).exitCode, 0); // "one/" names the same folder
    const std::string first = ruvotest::readText(root_ / "1.web");
    EXPECT_EQ(ruvotest::readText(root_ / "2.web"), first);
    EXPECT_EQ(ruvotest::readText(root_ / "3.web"), first);
    EXPECT_EQ(ruvotest::readText(root_ / "4.web"), first);

    // An image written into the folder it packs is not packed into the next one.
    ASSERT_EQ(pack(root_ / "one", root_ / "one/site.web", GetParam()).exitCode, 0);
    // The second run finds the site.web of the first one in the folder. If pack took its own
    // output file as input, the image would gain an entry and differ from the first.
    ASSERT_EQ(pack(root_ / "one", root_ / "one/site.web", GetParam()).exitCode, 0);
    EXPECT_EQ(ruvotest::readText(root_ / "one/site.web"), first);
}

TEST_P(ImageToolLayouts, IncIsSetbenchsIncludeExportOfTheSameImage)
{
    // One folder level, so the entry paths are the plain file names Setbench uses.
    const Tree flat = {{"a.gif", pattern(3001, 1)}, {"index.html", "<html></html>"}, {"z", ""}};
    writeTree(root_ / "site", flat);
    ASSERT_EQ(pack(root_ / "site", root_ / "site.web", GetParam()).exitCode, 0);
    const ToolRun inc = run({"inc", (root_ / "site.web").string(), "-o", (root_ / "tool.inc").string()});
    ASSERT_EQ(inc.exitCode, 0) << inc.err;

    // The same files go through the library's own export, and its file is the reference for the
    // tool's text.
    std::vector<CWWWFile> files;
    for (const auto& [name, content] : flat)
        files.push_back({name, ByteBuffer(content.begin(), content.end()), static_cast<std::int32_t>(content.size())});
    ByteBuffer webImage;
    // Writes the reference file, whose place is read from saved.path, and also fills webImage,
    // whose size is needed for the length check below.
    const IncludeExport saved = saveIncludeFile((root_ / "setbench").string(), files, GetParam(), webImage);
    ASSERT_TRUE(saved.written) << saved.error;
    const std::string expected = ruvotest::readText(saved.path);
    EXPECT_EQ(ruvotest::readText(root_ / "tool.inc"), expected);
    // Each pair of image bytes takes 12 characters of text. The Fat24 image here has a table of 47
    // bytes and 3014 bytes of files, 3061 in all, which gives 1531 * 12 = 18372 characters.
    EXPECT_EQ(expected.size(), (webImage.size() + 1) / 2 * 12); // an odd image ends in a padded line
}

TEST_P(ImageToolLayouts, InfoShowsLayoutEntriesAndTotal)
{
    // Listed out of order on purpose of no weight: the map sorts them, so a.gif is entry 1 and its
    // data comes first.
    writeTree(root_ / "site", {{"index.html", pattern(100, 0)}, {"a.gif", pattern(3000, 0)}});
    ASSERT_EQ(pack(root_ / "site", root_ / "site.web", GetParam()).exitCode, 0);
    const ToolRun info = run({"info", (root_ / "site.web").string()});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // Table: "/a.gif " and "/index.html " with two fields each, then the end mark.
    const bool fat = GetParam() == WebLayout::Fat24;
    // Size of everything before the file data, and so the offset of the first file. Standard: 7 +
    // 4, 12 + 4 and 2 give 29. Fat24: 5 bytes in front, 7 + 6, 12 + 6 and 2 give 38.
    const std::size_t data = fat ? 5 + 13 + 18 + 2 : 11 + 16 + 2;
    // For the standard layout the length is 29 + 3100 = 3129 and the offsets are 29 and 3029. The
    // blanks are fixed text that fills a column of nine, which works because the offsets have two
    // and four digits in both layouts; other file sizes may need other blanks.
    const std::string expected = std::string("Name : site.web\n") + "Length : " + std::to_string(data + 3100)
        + " Bytes\n" + "Layout : " + (fat ? "\"Fat 24\"" : "standard") + "\n" + "   Offset    Length  Path\n"
        + "       " + std::to_string(data) + "      3000  /a.gif\n" + "     " + std::to_string(data + 3000)
        + "       100  /index.html\n" + "Total : 2 entries, 3100 bytes of files\n";
    EXPECT_EQ(info.out, expected);
}

// The function names the test instances, so a failure shows the layout by name instead of a
// number.
INSTANTIATE_TEST_SUITE_P(Layouts, ImageToolLayouts, ::testing::Values(WebLayout::Standard, WebLayout::Fat24),
    [](const auto& tc) { return tc.param == WebLayout::Fat24 ? std::string("Fat24") : std::string("Standard"); });

// ---- pack refusals ----

struct PackRefusal {
    // Becomes part of the test name, so it has to be unique in the list and free of spaces and
    // punctuation.
    const char* label;
    Tree tree;
    WebLayout layout;
    std::vector<const char*> said; // parts of the error text
};

// One test instance per folder that pack must turn down.
class PackRefused : public ImageTool, public ::testing::WithParamInterface<PackRefusal> {};

TEST_P(PackRefused, NamesTheFileAndWritesNothing)
{
    const PackRefusal& c = GetParam();
    writeTree(root_ / "site", c.tree);
    const ToolRun r = pack(root_ / "site", root_ / "site.web", c.layout);
    // The tests tell two failures apart: 2 for input or a command line that is refused, 1 for a
    // job that fails while it is carried out.
    EXPECT_EQ(r.exitCode, 2);
    for (const char* part : c.said)
        EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    // A refusal must not leave an empty or partial image, which a later build step could pick up.
    EXPECT_FALSE(fs::exists(root_ / "site.web"));
}

// Standard head for "a.htm" and "big.jpg": 11 + 13 + 2 = 26 bytes.
INSTANTIATE_TEST_SUITE_P(Cases, PackRefused,
    ::testing::Values(
        PackRefusal{"TooLargeForStandard", {{"a.htm", "x"}, {"big.jpg", pattern(65509, 0)}}, WebLayout::Standard,
            {"65536 bytes", "\"big.jpg\" (65509 bytes)", "--fat24"}},
        PackRefusal{"SpaceInName", {{"a.htm", "x"}, {"my page.htm", "y"}}, WebLayout::Fat24, {"\"my page.htm\"", "space"}},
        PackRefusal{"SpaceInFolder", {{"a.htm", "x"}, {"my pics/b.gif", "y"}}, WebLayout::Standard,
            {"\"my pics/b.gif\"", "space"}}),
    [](const auto& tc) { return std::string(tc.param.label); });

TEST_F(ImageTool, PackJustBelowTheLimitIsTaken)
{
    // One byte less than the refused case above: 26 bytes of table, 1 and 65508 bytes of files
    // make 65535, the largest number that 16 bits can hold.
    writeTree(root_ / "site", {{"a.htm", "x"}, {"big.jpg", pattern(65508, 0)}});
    const ToolRun r = pack(root_ / "site", root_ / "site.web", WebLayout::Standard);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fs::file_size(root_ / "site.web"), 65535u);
}

// Covers a link to a folder and a link to a file. Both are skipped with a message, and pack still
// succeeds.
TEST_F(ImageTool, PackTakesNoLinksAndNamesWhatItLeftOut)
{
    writeTree(root_ / "site", {{"index.html", "x"}});
    writeTree(root_ / "secret", {{"key", "do not pack"}});
    fs::create_symlink(root_ / "secret", root_ / "site/linked");
    fs::create_symlink(root_ / "secret/key", root_ / "site/key");
    const ToolRun r = pack(root_ / "site", root_ / "site.web", WebLayout::Standard);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Left out: linked"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Left out: key"), std::string::npos) << r.err;
    // Unpacking shows what really went into the image; the messages alone would not prove that the
    // linked content stayed out.
    ASSERT_EQ(run({"unpack", (root_ / "site.web").string(), "-o", (root_ / "out").string()}).exitCode, 0);
    EXPECT_EQ(treeOf(root_ / "out"), (Tree{{"index.html", "x"}}));
}

TEST_F(ImageTool, PackOfAMissingFolderIsRefused)
{
    // The folder is never created, so the refusal has to come before any output file is opened.
    const ToolRun r = pack(root_ / "nowhere", root_ / "site.web", WebLayout::Standard);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("is not a folder"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root_ / "site.web"));
}

TEST_F(ImageTool, PackIntoAnUnwritablePlaceFailsTheJob)
{
    writeTree(root_ / "site", {{"index.html", "x"}});
    // Unlike unpack, pack does not create the folders above its output file. The input is fine
    // here, so this counts as a failed job with exit code 1.
    const ToolRun r = pack(root_ / "site", root_ / "no/such/folder/site.web", WebLayout::Standard);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Cannot create"), std::string::npos) << r.err;
}

TEST_F(ImageTool, UnpackOntoAFullDiskRemovesTheFileItWasWriting)
{
    writeTree(root_ / "site", kSite);
    ASSERT_EQ(pack(root_ / "site", root_ / "site.web", WebLayout::Fat24).exitCode, 0);
    // A file may grow to 1000 bytes only: img/logo.gif (3000 bytes) fails as on a full disk.
    rlimit saved {};
    // The limit is set on the test process because a spawned program inherits it. The old values
    // are kept to put them back afterwards.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered. With the hard limit unchanged, the process may raise it
    // again without special rights.
    small.rlim_cur = 1000;
    // Going over the limit raises SIGXFSZ, which ends a process by default. An ignored signal
    // stays ignored in the spawned program, so its write fails with an error that it can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Only this run belongs between setting and restoring the limit, since files written by the
    // test process itself would be cut as well.
    const ToolRun r = run({"unpack", (root_ / "site.web").string(), "-o", (root_ / "out").string()});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Cannot write \"" + (root_ / "out/img/logo.gif").string() + "\""), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root_ / "out/img/logo.gif")) << "the cut file is left behind";
    // Entries are in path order, so css/site.css was complete before img/logo.gif failed. Unpack
    // removes just the file it was writing and does not undo the earlier ones.
    EXPECT_EQ(ruvotest::readText(root_ / "out/css/site.css"), kSite.at("css/site.css")) << "the entries before it stay";
}

// ---- unpack refusals ----

std::string standardImage(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // Calls the builder directly, so an image can hold entries that no real folder would give,
    // such as "../evil" or the same path twice.
    std::vector<CWWWFile> files;
    for (const auto& [path, content] : entries)
        files.push_back({path, ByteBuffer(content.begin(), content.end()), static_cast<std::int32_t>(content.size())});
    ByteBuffer image;
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns a string.
    EXPECT_TRUE(buildWebImage(files, WebLayout::Standard, image).ok);
    return std::string(image.begin(), image.end());
}

struct UnpackRefusal {
    const char* label;
    // The raw bytes of the file to unpack; they need not form a valid image.
    std::string image;
    std::vector<const char*> said;
};

// One test instance per image that unpack must turn down before it writes.
class UnpackRefused : public ImageTool, public ::testing::WithParamInterface<UnpackRefusal> {};

TEST_P(UnpackRefused, WritesNothingAnywhere)
{
    const UnpackRefusal& c = GetParam();
    // The input lies in its own folder, apart from "work", so that anything the tool creates is
    // easy to tell from it.
    writeFile(root_ / "in/site.web", c.image);
    const ToolRun r = run({"unpack", (root_ / "in/site.web").string(), "-o", (root_ / "work/out").string()});
    EXPECT_EQ(r.exitCode, 2);
    for (const char* part : c.said)
        EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root_ / "work")); // neither the folder nor anything beside it
    // Looks at the whole private folder: the input must be unchanged and the only file, wherever
    // an entry path might have led.
    EXPECT_EQ(treeOf(root_), (Tree{{"in/site.web", c.image}}));
}

// A valid image of 71 bytes to cut pieces from: entries of 11 and 13 bytes, an end mark of 2, then
// 5 and 40 bytes of files. Entry 2 starts at byte 11 and its data at byte 31.
const std::string kGood = standardImage({{"a.htm", "hello"}, {"b/c.gif", pattern(40, 1)}});

// The builder puts a slash before each path, hence "/../evil" and "//tmp/evil" in the messages. In
// ParentPath entry 1 is valid, yet it is not written either: the whole image is checked first.
// CutInTable keeps 9 bytes, so only 2 of the 4 bytes after the name "/a.htm " are left. CutInData
// keeps 70 bytes, while entry 2 needs 31 + 40 = 71.
INSTANTIATE_TEST_SUITE_P(Cases, UnpackRefused,
    ::testing::Values(UnpackRefusal{"ParentPath", standardImage({{"ok.htm", "1"}, {"../evil", "2"}}),
                          {"entry 2 \"/../evil\"", "outside the output folder", "Nothing was written"}},
        UnpackRefusal{"DeepParentPath", standardImage({{"a/../../evil", "2"}}), {"entry 1", "outside"}},
        UnpackRefusal{"AbsolutePath", standardImage({{"/tmp/evil", "2"}}), {"entry 1 \"//tmp/evil\"", "absolute"}},
        UnpackRefusal{"CutInTable", kGood.substr(0, 9), {"breaks at byte 7 of 9", "offset and length of entry 1 \"/a.htm\""}},
        UnpackRefusal{"CutInData", kGood.substr(0, kGood.size() - 1),
            {"breaks at byte 11 of", "entry 2 \"/b/c.gif\"", "runs past the end"}},
        UnpackRefusal{"CutInFat24Signature", std::string("\xA3\x46\x46", 3), {"not a web image"}},
        UnpackRefusal{"EmptyFile", std::string(), {"not a web image"}},
        UnpackRefusal{"FileAndFolderOfOneName", standardImage({{"a", "1"}, {"a/b", "2"}}),
            {"entry 2 \"/a/b\" needs a folder \"a\"", "entry 1 \"/a\" is a file"}}),
    [](const auto& tc) { return std::string(tc.param.label); });

TEST_F(ImageTool, UnpackDoesNotFollowALinkOutOfTheFolder)
{
    // Both paths are harmless as text, so the image itself passes; what must stop the writing are
    // the links already present in the output folder.
    writeFile(root_ / "site.web", standardImage({{"link/x", "payload"}, {"file", "payload"}}));
    fs::create_directories(root_ / "out");
    fs::create_directories(root_ / "elsewhere");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "out/link");
    // The target does not exist. Opening this link for writing would create it, which the check
    // for an empty "elsewhere" would show.
    fs::create_symlink(root_ / "elsewhere/target", root_ / "out/file");
    const ToolRun r = run({"unpack", (root_ / "site.web").string(), "-o", (root_ / "out").string()});
    // Exit code 1, not 2: the image is valid and the trouble lies in the output folder.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("\"link\" is not a folder"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));

    // The file entry alone: a link in its place is not written through either.
    writeFile(root_ / "site.web", standardImage({{"file", "payload"}}));
    // The image now has no entry below "link", so this failure can only come from the link named
    // "file".
    EXPECT_EQ(run({"unpack", (root_ / "site.web").string(), "-o", (root_ / "out").string()}).exitCode, 1);
    EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
}

TEST_F(ImageTool, UnpackWritesTheFirstOfARepeatedPath)
{
    // The builder accepts a repeated path, so it is left to unpack to settle which content wins.
    writeFile(root_ / "site.web", standardImage({{"a.htm", "first"}, {"a.htm", "second"}}));
    const ToolRun r = run({"unpack", (root_ / "site.web").string(), "-o", (root_ / "out").string()});
    // A repeated path is reported but is not an error; the run still succeeds.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("entry 2 \"/a.htm\" repeats the path of entry 1"), std::string::npos) << r.err;
    EXPECT_EQ(treeOf(root_ / "out"), (Tree{{"a.htm", "first"}}));
}

// ---- info on firmware images ----

std::string firmwareFile(const std::string& version, const std::string& minimum, const std::string& magic = "Varnok")
{
    // 16 filler bytes, 6 of magic, 4 of type, 4 of version, 4 of minimum and 40 of content make
    // the 74 bytes that info reports. The type bytes 00 00 01 02 are shown as 0x00000102. Strings
    // with zero bytes need the explicit length, or they would end at the first one.
    return std::string(16, '\xEE') + magic + std::string("\x00\x00\x01\x02", 4) + version + minimum + pattern(40, 2);
}

struct FirmwareInfoCase {
    const char* label;
    // The file name matters: its extension decides how info reads the file, and the case of the
    // letters counts.
    const char* name;
    // Left empty for a file that should not exist.
    std::string content;
    int exitCode;
    std::string out; // the whole standard output
    const char* err; // a part of the standard error
};

// One test instance per file given to info, with valid, damaged and absent ones in the same list.
class FirmwareInfo : public ImageTool, public ::testing::WithParamInterface<FirmwareInfoCase> {};

TEST_P(FirmwareInfo, ShowsTheHeaderOrTheLoadersRefusal)
{
    const FirmwareInfoCase& c = GetParam();
    // Without content no file is created, which is how the cases for a missing file work.
    if (!c.content.empty())
        writeFile(root_ / c.name, c.content);
    const ToolRun r = run({"info", (root_ / c.name).string()});
    EXPECT_EQ(r.exitCode, c.exitCode);
    // Compared as a whole, so a refused file must not leave a half-printed header on standard
    // output.
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
}

// In HardwareRange the version bytes 02 05 01 0C give hardware up to 2.5 and firmware 1.12. In
// I2CFirmwareOnly 00 02 00 0E gives firmware 2.14 and 00 01 00 03 the lowest firmware 1.3, with no
// hardware range. TooShort has 20 bytes and ends before the magic would, at byte 22.
// UpperCaseExtension has the valid content of the first case, so only its name is refused.
INSTANTIATE_TEST_SUITE_P(Cases, FirmwareInfo,
    ::testing::Values(
        FirmwareInfoCase{"HardwareRange", "fw.bin", firmwareFile("\x02\x05\x01\x0C", std::string("\x01\x00\x01\x00", 4)), 0,
            "Name : fw.bin\nLength : 74 Bytes\nNew FW version : 1.12  (For Hw 1.0 to 2.5)\nType : 0x00000102\n"
            "Firmware version : 1.12\nHardware : 1.0 to 2.5\nLowest firmware : 1.0\n",
            ""},
        FirmwareInfoCase{"I2CFirmwareOnly", "dev.bi2",
            firmwareFile(std::string("\x00\x02\x00\x0E", 4), std::string("\x00\x01\x00\x03", 4)), 0,
            "Name : dev.bi2\nLength : 74 Bytes\nNew FW version : 2.14\nType : 0x00000102\n"
            "Firmware version : 2.14\nHardware : any\nLowest firmware : 1.3\n",
            ""},
        FirmwareInfoCase{"LowerCaseMagic", "fw.bin", firmwareFile("\x02\x05\x01\x0C", std::string("\x01\x00\x01\x00", 4), "varnok"),
            2, "", "fw.bin: This file is not valid !"},
        FirmwareInfoCase{"TooShort", "dev.bi2", std::string(20, 'V'), 2, "", "This file is not valid !"},
        FirmwareInfoCase{"UpperCaseExtension", "FW.BIN", firmwareFile("\x02\x05\x01\x0C", std::string("\x01\x00\x01\x00", 4)),
            2, "", "Wrong file extension."},
        FirmwareInfoCase{"Missing", "gone.bin", "", 2, "", "The *.bin file does not exist."},
        FirmwareInfoCase{"MissingWeb", "gone.web", "", 2, "", "The *.web file does not exist."}),
    [](const auto& tc) { return std::string(tc.param.label); });

TEST_F(ImageTool, InfoOnABrokenWebImageShowsWhatItReadAndWhereItBreaks)
{
    // The 70-byte image of CutInData: the table is whole, but the data of entry 2 lacks its last
    // byte.
    const std::string cut = kGood.substr(0, kGood.size() - 1);
    writeFile(root_ / "cut.web", cut);
    const ToolRun r = run({"info", (root_ / "cut.web").string()});
    EXPECT_EQ(r.exitCode, 2);
    // Entry 1 is intact and is still listed on standard output, while the break goes to standard
    // error. Unlike unpack, info shows what it could read before it gives up.
    EXPECT_NE(r.out.find("/a.htm\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("breaks at byte 11 of " + std::to_string(cut.size())), std::string::npos) << r.err;
}

// ---- the command line ----

TEST_F(ImageTool, HelpAndRefusedCommandLines)
{
    // Help that was asked for is a normal result: standard output and exit code 0.
    const ToolRun help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("ruvo-image pack DIR -o FILE.web [--fat24]"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    // In turn: no command, pack without an output file, an unknown command, and an option that
    // info does not take.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"pack", "x"}, {"explode", "x"}, {"info", "a.web", "--fat24"}}) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 2);
        // Usage errors keep standard output empty, so a script that captures it does not take an
        // error text for a result.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    }
}

} // namespace
