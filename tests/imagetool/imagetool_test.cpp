// The pure parts of ruvo-image: the pack plan, the unpack plan and its safe
// path check, the command line and the info texts; and the pack writer's
// cleaning up after a failure.
#include "runtool.h"

#include "imagetool/commandline.h"
#include "imagetool/filewriter.h"
#include "imagetool/infotext.h"
#include "imagetool/packplan.h"
#include "imagetool/unpackplan.h"

#include <gtest/gtest.h>

namespace ruvo::imagetool {
namespace {

// ---- unpack targets ----

struct TargetCase {
    // Becomes the gtest parameter name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* label;
    // A std::string, not a char pointer, because the NulByte case has a zero byte in the middle
    // that would cut a C string short.
    std::string entryPath;
    const char* target; // nullptr: refused
    const char* reason; // a part of the refusal
};

class UnpackTarget : public ::testing::TestWithParam<TargetCase> {};

// An accepted path has an empty error, and a refused one has an empty relativePath, so a caller
// never gets both a usable target and a refusal.
TEST_P(UnpackTarget, StaysBelowTheFolder)
{
    const TargetCase& c = GetParam();
    const EntryTarget t = unpackTarget(c.entryPath);
    if (c.target) {
        EXPECT_EQ(t.relativePath, c.target);
        EXPECT_EQ(t.error, "");
    } else {
        EXPECT_EQ(t.relativePath, "");
        EXPECT_NE(t.error.find(c.reason), std::string::npos) << t.error;
    }
}

// Dots are refused only when "." or ".." is a whole name between slashes, so "a..b" and "..c"
// pass. "/a/.." is refused although it would only lead back to the folder itself. NulByte gives
// its length, 4, because the string would otherwise end after "/a".
INSTANTIATE_TEST_SUITE_P(Cases, UnpackTarget,
    ::testing::Values(TargetCase{"Plain", "/index.html", "index.html", nullptr},
        TargetCase{"Nested", "/css/img/a.gif", "css/img/a.gif", nullptr},
        TargetCase{"DotsInName", "/a..b/..c", "a..b/..c", nullptr},
        TargetCase{"Backslash", "/..\\x", "..\\x", nullptr},
        TargetCase{"EightBitName", "/caf\xE9.htm", "caf\xE9.htm", nullptr},
        TargetCase{"ParentFirst", "/../x", nullptr, "outside"},
        TargetCase{"ParentInside", "/a/../../x", nullptr, "outside"},
        TargetCase{"ParentLast", "/a/..", nullptr, "outside"},
        TargetCase{"Absolute", "//etc/passwd", nullptr, "absolute"},
        TargetCase{"RootOnly", "/", nullptr, "no file name"},
        TargetCase{"EmptyFolderName", "/a//b", nullptr, "empty"},
        TargetCase{"TrailingSlash", "/a/", nullptr, "empty"},
        TargetCase{"DotFolder", "/./a", nullptr, "\".\""},
        TargetCase{"NulByte", std::string("/a\0b", 4), nullptr, "NUL"},
        TargetCase{"NoSlash", "a", nullptr, "does not start"}),
    [](const auto& tc) { return std::string(tc.param.label); });

// Gives the entries offsets 100, 101, 102 and so on, each with size 1, so the offset in a planned
// item tells which table entry it came from.
std::vector<WebTableEntry> table(std::initializer_list<const char*> paths)
{
    std::vector<WebTableEntry> out;
    std::size_t offset = 100;
    for (const char* p : paths)
        out.push_back({p, 0, offset++, 1});
    return out;
}

// Only the leading slash is dropped from each path; the items are neither sorted nor grouped by
// folder.
TEST(UnpackPlanTest, KeepsTableOrderAndOffsets)
{
    const UnpackPlan plan = planUnpack(table({"/b.htm", "/a/x.gif", "/a/y.gif"}));
    ASSERT_TRUE(plan.ok) << plan.error;
    EXPECT_EQ(plan.items,
        (std::vector<UnpackItem>{{"b.htm", 100, 1}, {"a/x.gif", 101, 1}, {"a/y.gif", 102, 1}}));
    EXPECT_TRUE(plan.notes.empty());
}

// A repeated path does not fail the plan: the later entry is left out and a note tells of it.
// Offset 100 in the result shows that the first "/a.htm" was kept, as the third entry has offset
// 102. Notes count entries from 1.
TEST(UnpackPlanTest, WritesTheFirstOfARepeatedPath)
{
    const UnpackPlan plan = planUnpack(table({"/a.htm", "/b.htm", "/a.htm"}));
    ASSERT_TRUE(plan.ok) << plan.error;
    EXPECT_EQ(plan.items, (std::vector<UnpackItem>{{"a.htm", 100, 1}, {"b.htm", 101, 1}}));
    ASSERT_EQ(plan.notes.size(), 1u);
    EXPECT_NE(plan.notes[0].find("entry 3 \"/a.htm\" repeats the path of entry 1"), std::string::npos) << plan.notes[0];
}

// One path cannot be both a file and a folder, whichever comes first in the table. The last pair
// has the clash one level down, at "/a/b". The error has to name both entries.
TEST(UnpackPlanTest, RefusesAFileWhereAFolderIsNeeded)
{
    for (const auto& entries : {table({"/a", "/a/b/c"}), table({"/a/b/c", "/a"}), table({"/a/b/c", "/a/b"})}) {
        const UnpackPlan plan = planUnpack(entries);
        EXPECT_FALSE(plan.ok);
        EXPECT_NE(plan.error.find("entry 1"), std::string::npos) << plan.error;
        EXPECT_NE(plan.error.find("entry 2"), std::string::npos) << plan.error;
    }
}

// One bad entry refuses the whole plan: items is empty even though "/ok.htm" alone would be
// accepted. The message quotes the path as it stands in the table, leading slash included.
TEST(UnpackPlanTest, RefusalNamesTheEntry)
{
    const UnpackPlan plan = planUnpack(table({"/ok.htm", "/../../etc/cron.d/x"}));
    EXPECT_FALSE(plan.ok);
    EXPECT_TRUE(plan.items.empty());
    EXPECT_NE(plan.error.find("entry 2 \"/../../etc/cron.d/x\""), std::string::npos) << plan.error;
}

// ---- pack plan ----

PackSource source(std::string path, std::size_t size) { return {path, "/src/" + path, size}; }

// The bytes must compare as unsigned. As signed char, 0xE9 would be negative and "caf\xE9" would
// come first instead of last.
TEST(PackPlanTest, SortsByPathBytes)
{
    // '.' (0x2E) < '/' (0x2F) < 'A' < 'a' < 0xE9: the order does not depend on the locale.
    const PackPlan plan = planPack({source("caf\xE9", 1), source("a/b", 2), source("a.b", 3), source("B", 4), source("a", 5)},
        WebLayout::Standard);
    ASSERT_TRUE(plan.ok) << plan.error;
    std::vector<std::string> order;
    for (const PackSource& f : plan.files)
        order.push_back(f.entryPath);
    EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "a.b", "a/b", "caf\xE9"}));
    const auto scan = scanWebImage(plan.head, WebLayout::Standard);
    EXPECT_FALSE(scan.ok); // the head alone points at bytes still to come
    ASSERT_EQ(scan.entries.size(), 5u);
    EXPECT_EQ(scan.entries[3].path, "/a/b");
    // Contents follow the head in sorted order, so "a/b" starts after B (4 bytes), a (5) and a.b
    // (3), 12 bytes past the head.
    EXPECT_EQ(scan.entries[3].offset, plan.head.size() + 4 + 5 + 3);
    EXPECT_EQ(plan.imageSize, plan.head.size() + 15);
}

// ---- pack writer ----

class PackWriter : public ruvotest::TempFolderTest {};

// A half-written image must not be left for a build to pick up, nor an older one
// it replaced.
TEST_F(PackWriter, AFailedPackLeavesNoOutputBehind)
{
    // The temporary stream closes at the end of the statement, so all 5 bytes are on disk before
    // the writer reads the file. The second case below claims 9.
    std::ofstream(root_ / "a.htm") << "hello";
    const struct {
        const char* name;
        PackSource source;
    } cases[] = {
        {"a file gone since it was listed", {"gone.htm", (root_ / "gone.htm").string(), 3}},
        {"a file whose size changed", {"a.htm", (root_ / "a.htm").string(), 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = (root_ / "site.web").string();
        // Written anew for each case, since the case before it must have removed the file.
        std::ofstream(output) << "an older image";
        const PackPlan plan = planPack({c.source}, WebLayout::Standard);
        // The plan works from the listed sizes and does not look at the disk, so it succeeds even
        // for the missing file. The failure must come from writePackedImage.
        ASSERT_TRUE(plan.ok) << plan.error;
        std::string error;
        EXPECT_FALSE(writePackedImage(plan, output, error));
        EXPECT_NE(error.find(c.source.sourcePath), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

struct LimitCase {
    const char* label;
    WebLayout layout;
    std::vector<PackSource> files;
    // The entry path of the file the error must name.
    const char* culprit; // nullptr: fits
};

class PackPlanLimit : public ::testing::TestWithParam<LimitCase> {};

// Files count in sorted order, not in the order given. JustFits makes 16 + 65,419 + 100 = 65,535
// bytes; one byte more reaches 65,536 and is refused. The blame then falls on "b", though it is
// listed first and is the smaller file, because "a" is placed before it and still fits.
TEST_P(PackPlanLimit, NamesTheFileThatPassesTheLimit)
{
    const LimitCase& c = GetParam();
    const PackPlan plan = planPack(c.files, c.layout);
    if (!c.culprit) {
        EXPECT_TRUE(plan.ok) << plan.error;
        // The limit itself is already too large, hence less than and not less or equal.
        EXPECT_LT(plan.imageSize, webImageLimit(c.layout));
        return;
    }
    EXPECT_FALSE(plan.ok);
    EXPECT_TRUE(plan.head.empty());
    EXPECT_NE(plan.error.find(std::string("with \"") + c.culprit + "\""), std::string::npos) << plan.error;
    // Compares two yes-or-no answers: the error must mention --fat24 for the Standard layout and
    // must not for Fat24, where that option is already in use.
    EXPECT_EQ(plan.error.find("--fat24") != std::string::npos, c.layout == WebLayout::Standard) << plan.error;
}

// Standard head of names "a" and "b": 2 * 7 + 2 = 16 bytes; the image must stay below 65,536.
INSTANTIATE_TEST_SUITE_P(Cases, PackPlanLimit,
    ::testing::Values(LimitCase{"JustFits", WebLayout::Standard, {source("b", 100), source("a", 65419)}, nullptr},
        LimitCase{"LastByteTooMany", WebLayout::Standard, {source("b", 100), source("a", 65420)}, "b"},
        LimitCase{"FirstFileAlone", WebLayout::Standard, {source("b", 1), source("a", 70000)}, "a"},
        LimitCase{"LaterFile", WebLayout::Standard, {source("a", 30000), source("b", 30000), source("c", 30000)}, "c"},
        LimitCase{"Fat24", WebLayout::Fat24, {source("a", 8000000), source("b", 8000000), source("c", 800000)}, "c"},
        LimitCase{"Fat24Fits", WebLayout::Fat24, {source("a", 8000000), source("b", 8000000)}, nullptr}),
    [](const auto& tc) { return std::string(tc.param.label); });

TEST(PackPlanTest, TableAloneTooLongNamesTheEntryThatPassesIt)
{
    // 2,000 empty files with 30-byte names: 2,000 * 36 + 2 bytes of head.
    std::vector<PackSource> files;
    // The files are empty, so only the table can pass the limit. Zero padding makes byte order
    // equal to number order; without it "10" would sort before "2" and another entry would be
    // named. Counting from 0, the 1,821st entry is number 1820.
    for (int i = 0; i < 2000; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "folder/%023d", i);
        files.push_back(source(name, 0));
    }
    const PackPlan plan = planPack(files, WebLayout::Standard);
    EXPECT_FALSE(plan.ok);
    // 1,820 entries make 65,522 bytes with the end mark; the 1,821st reaches the limit.
    EXPECT_NE(plan.error.find("with \"folder/00000000000000000001820\""), std::string::npos) << plan.error;
}

TEST(PackPlanTest, RefusesASpaceAnywhereInThePath)
{
    // The space is tried in the file name and in a folder name. The error must quote the whole
    // path, not just the part with the space.
    for (const char* path : {"my page.htm", "my folder/index.htm"}) {
        const PackPlan plan = planPack({source("a.htm", 1), source(path, 1)}, WebLayout::Fat24);
        EXPECT_FALSE(plan.ok);
        EXPECT_NE(plan.error.find(std::string("\"") + path + "\""), std::string::npos) << plan.error;
        EXPECT_NE(plan.error.find("space"), std::string::npos) << plan.error;
    }
}

// No files is a valid plan, not an error. The Standard head is then 2 bytes; the Fat24 head is 7,
// as five bytes of its own come before the end mark.
TEST(PackPlanTest, EmptyFolderIsTheEndMarkAlone)
{
    const PackPlan standard = planPack({}, WebLayout::Standard);
    ASSERT_TRUE(standard.ok);
    EXPECT_EQ(standard.head, (ByteBuffer{'$', '$'}));
    const PackPlan fat = planPack({}, WebLayout::Fat24);
    ASSERT_TRUE(fat.ok);
    EXPECT_EQ(fat.head, (ByteBuffer{0xA3, 'F', 'F', '2', '4', '$', '$'}));
}

// ---- command line ----

struct CommandCase {
    const char* label;
    std::vector<std::string> args;
    // The help rows expect a default Command{}, so asking for help counts as parsed and not as
    // refused.
    std::optional<Command> command; // nothing: refused
    const char* reason;
};

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, ParsesOrRefuses)
{
    const CommandCase& c = GetParam();
    const ParsedCommand p = parseCommandLine(c.args);
    // Compares the optionals, so this one line checks both that a refusal gives no command and
    // that an accepted line gives the expected fields.
    EXPECT_EQ(p.command, c.command);
    if (!c.command) {
        EXPECT_NE(p.error.find(c.reason), std::string::npos) << p.error;
    }
}

// Help wins even over an unknown option and a missing -o, but after "--" both "--help" and
// "-odd.web" are plain names. An empty "--output=" gets the same refusal as no output at all,
// while a bare "-o" at the end has its own message.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine,
    ::testing::Values(CommandCase{"Help", {"--help"}, Command{}, ""},
        CommandCase{"HelpWins", {"pack", "x", "-h", "--bogus"}, Command{}, ""},
        CommandCase{"Pack", {"pack", "site", "-o", "s.web"}, Command{Action::Pack, "site", "s.web", false}, ""},
        CommandCase{"PackFat24First", {"--fat24", "pack", "--output=s.web", "site"},
            Command{Action::Pack, "site", "s.web", true}, ""},
        CommandCase{"Unpack", {"unpack", "s.web", "--output", "out"}, Command{Action::Unpack, "s.web", "out", false}, ""},
        CommandCase{"Inc", {"inc", "s.web", "-o", "s.inc"}, Command{Action::Inc, "s.web", "s.inc", false}, ""},
        CommandCase{"Info", {"info", "fw.bin"}, Command{Action::Info, "fw.bin", "", false}, ""},
        CommandCase{"DashNameAfterEnd", {"info", "--", "-odd.web"}, Command{Action::Info, "-odd.web", "", false}, ""},
        CommandCase{"HelpAfterEndIsAName", {"info", "--", "--help"}, Command{Action::Info, "--help", "", false}, ""},
        CommandCase{"Nothing", {}, std::nullopt, "No command"},
        CommandCase{"UnknownCommand", {"zip", "a"}, std::nullopt, "Unknown command \"zip\""},
        CommandCase{"UnknownOption", {"pack", "a", "-o", "b", "-x"}, std::nullopt, "Unknown option -x"},
        CommandCase{"NoInput", {"info"}, std::nullopt, "needs an input file"},
        CommandCase{"NoFolder", {"pack", "-o", "s.web"}, std::nullopt, "needs an input folder"},
        CommandCase{"TwoInputs", {"unpack", "a.web", "b.web", "-o", "d"}, std::nullopt, "\"b.web\" is one too many"},
        CommandCase{"NoOutput", {"pack", "site"}, std::nullopt, "needs -o"},
        CommandCase{"OutputWithoutName", {"pack", "site", "-o"}, std::nullopt, "-o needs"},
        CommandCase{"EmptyOutput", {"inc", "s.web", "--output="}, std::nullopt, "needs -o"},
        CommandCase{"OutputTwice", {"pack", "site", "-o", "a", "-o", "b"}, std::nullopt, "twice"},
        CommandCase{"InfoTakesNoOutput", {"info", "s.web", "-o", "x"}, std::nullopt, "-o is not taken"},
        CommandCase{"Fat24OnlyForPack", {"unpack", "s.web", "-o", "d", "--fat24"}, std::nullopt, "--fat24"}),
    [](const auto& tc) { return std::string(tc.param.label); });

// ---- info texts ----

struct RangeCase {
    // kNoVersion leaves that end of the range open; with both ends open the text is "any".
    VersionValue lowest, highest;
    const char* text;
};

TEST(InfoText, HardwareRange)
{
    const RangeCase cases[] = {
        {makeVersion(1, 0), makeVersion(2, 5), "1.0 to 2.5"},
        {makeVersion(1, 0), kNoVersion, "from 1.0"},
        {kNoVersion, makeVersion(2, 5), "up to 2.5"},
        {kNoVersion, kNoVersion, "any"},
    };
    for (const RangeCase& c : cases) {
        ImageHeader h;
        h.lowestHardware = c.lowest;
        h.highestHardware = c.highest;
        EXPECT_EQ(hardwareRangeText(h), c.text);
    }
}

TEST(InfoText, WebEntriesShowEscapedPathsAndTotal)
{
    // Filled in by hand, so the text is tested without a real image. The second entry is empty and
    // starts at 3012, exactly the end of the image.
    WebImageScan scan;
    scan.ok = true;
    scan.entries = {{"/a b\x01", 0, 12, 3000}, {"/x", 0, 3012, 0}};
    const std::string text = webInfoText("s.web", 3012, WebLayout::Fat24, scan);
    EXPECT_NE(text.find("Layout : \"Fat 24\"\n"), std::string::npos) << text;
    // The control byte is shown as the four characters \x01, while the space in the path stays as
    // it is. Offset and size are right-aligned, so the spaces in these strings are part of the
    // check.
    EXPECT_NE(text.find("       12      3000  /a b\\x01\n"), std::string::npos) << text;
    EXPECT_NE(text.find("     3012         0  /x\n"), std::string::npos) << text;
    // The total adds up the entry sizes, 3000 + 0, and so differs from the image size of 3012.
    EXPECT_NE(text.find("Total : 2 entries, 3000 bytes of files\n"), std::string::npos) << text;
}

} // namespace
} // namespace ruvo::imagetool
