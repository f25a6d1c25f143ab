// The web files page's list, saves and loads, with real files in a private
// folder and the module's status answers made here.
#include "setbench/webfiles/webfilesmodel.h"

#include "protocol/frame.h"
#include "webcontent/webfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace ruvo;
using namespace ruvo::setbench;
namespace fs = std::filesystem;

namespace {

// Builds a whole FlashStatus frame, not a bare word, because uploadAnswer takes the bytes as they
// come off the connection. Any word can be passed, which lets the tests send refusals and words
// the page does not know.
ByteBuffer statusAnswer(const std::string& word)
{
    ByteBuffer data(word.begin(), word.end());
    data.push_back(0x00);
    data.push_back(0x00);
    return protocol::buildFrame(protocol::fn::FlashStatus, 0, data);
}

// Tests the page's logic without a widget: WebFilesPage returns actions and outcomes, and the
// tests check those values where the real window would send, show or close. A fresh page and an
// empty folder are made for each test.
class WebFilesPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("webfiles-" + std::to_string(::getpid()) + "-"
                  + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A file of `size` bytes counting up from `first`.
    std::string makeFile(const std::string& name, std::size_t size, std::uint8_t first = 0)
    {
        ByteBuffer bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(first + i);
        const auto path = (dir / name).string();
        EXPECT_TRUE(writeFileBytes(path, bytes));
        return path;
    }

    // a.gif (3,000 bytes) then index.html (100 bytes): a 3,129-byte standard image.
    void addTheTwoFiles() { ASSERT_EQ(page.addFiles({ makeFile("a.gif", 3000), makeFile("index.html", 100, 7) }).added, 2); }

    // An unreadable file comes back as an empty buffer, so the size check that follows fails
    // instead of the read throwing.
    static ByteBuffer readBack(const std::string& path) { return readFileBytes(path).value_or(ByteBuffer {}); }

    fs::path dir;
    WebFilesPage page;
};

} // namespace

TEST_F(WebFilesPageTest, AddedFilesAreListedInOrderWithTheirTotal)
{
    const auto outcome = page.addFiles({ makeFile("index.html", 100), makeFile("a.gif", 3000), makeFile("x.jar", 0) });
    EXPECT_EQ(outcome.added, 3);
    EXPECT_FALSE(outcome.box);
    EXPECT_EQ(page.itemTexts(), (std::vector<std::string> { "(100) index.html", "(3000) a.gif", "(0) x.jar" }));
    EXPECT_EQ(page.totalLengthText(), "3100 Bytes");

    // The same file again is a second entry; the content is the one read now.
    const auto again = makeFile("index.html", 20);
    page.addFiles({ again });
    EXPECT_EQ(page.itemTexts().back(), "(20) index.html");
    EXPECT_EQ(page.totalLength(), 3120);
}

TEST_F(WebFilesPageTest, AFileThatCannotBeReadIsReportedAndNotListed)
{
    // A folder with a web file's name exists but has no content to read, so checking for existence
    // alone would not be enough. It must share one box with the missing file.
    fs::create_directories(dir / "folder.html");
    const auto missing = (dir / "gone.html").string();
    const auto outcome
        = page.addFiles({ makeFile("a.html", 10), missing, (dir / "folder.html").string(), makeFile("b.html", 5) });
    EXPECT_EQ(outcome.added, 2);
    ASSERT_TRUE(outcome.box);
    EXPECT_EQ(outcome.box->caption, "Error");
    EXPECT_NE(outcome.box->text.find(missing), std::string::npos) << outcome.box->text;
    EXPECT_NE(outcome.box->text.find("folder.html"), std::string::npos) << outcome.box->text;
    // Every entry has its record, every record its entry, and the total is theirs.
    EXPECT_EQ(page.itemTexts(), (std::vector<std::string> { "(10) a.html", "(5) b.html" }));
    EXPECT_EQ(page.files().size(), 2u);
    EXPECT_EQ(page.totalLengthText(), "15 Bytes");
}

TEST_F(WebFilesPageTest, RemoveAndClearKeepTheTotal)
{
    page.addFiles({ makeFile("a.html", 10), makeFile("b.html", 20), makeFile("c.html", 30) });
    // One below the first index, one past the last, and far outside: each is refused and leaves
    // the list and total as they were.
    for (int none : { -1, 3, 100 }) {
        EXPECT_FALSE(page.removeFile(none));
        EXPECT_EQ(page.totalLength(), 60);
        EXPECT_EQ(page.files().size(), 3u);
    }
    EXPECT_TRUE(page.removeFile(1));
    EXPECT_EQ(page.itemTexts(), (std::vector<std::string> { "(10) a.html", "(30) c.html" }));
    EXPECT_EQ(page.totalLengthText(), "40 Bytes");
    page.clearList();
    EXPECT_TRUE(page.itemTexts().empty());
    EXPECT_EQ(page.totalLengthText(), "0 Bytes");
}

TEST_F(WebFilesPageTest, SaveWebNames)
{
    // The ending is added unless the name already ends in exactly .web. Capitals do not count, a
    // partial ending is kept and extended, and a .web in a folder name is ignored.
    const std::pair<const char*, const char*> cases[] = {
        { "site", "site.web" },
        { "site.web", "site.web" },
        { "x.WEB", "x.WEB.web" },
        { "site.we", "site.we.web" },
        { "/tmp/out.web/site", "/tmp/out.web/site.web" },
    };
    for (const auto& [chosen, path] : cases)
        EXPECT_EQ(WebFilesPage::webFilePath(chosen), path);
}

TEST_F(WebFilesPageTest, SaveWebWritesTheLayoutTheModuleTypeChose)
{
    EXPECT_FALSE(page.saveWebFile((dir / "empty").string()).written) << "an empty list saves nothing";
    EXPECT_FALSE(fs::exists(dir / "empty.web"));

    page.addFiles({ makeFile("index.html", 100) });
    struct Case {
        std::uint32_t moduleType;
        std::size_t size;
        ByteBuffer head;
    };
    // In the first head, 0x0012 is where the content starts: 12 bytes of name with slash and
    // space, 4 of numbers and 2 of end mark make 18. 0x0064 is its length, 100, and 18 + 100 =
    // 118. The last type differs from the second by one in its low digit and still gets the
    // standard layout.
    const Case cases[] = {
        { 0x00010002, 118, { 0x2F, 0x69, 0x6E, 0x64, 0x65, 0x78, 0x2E, 0x68, 0x74, 0x6D, 0x6C, 0x20, 0x00, 0x12, 0x00, 0x64 } },
        { 0x00080002, 125, { 0xA3, 0x46, 0x46, 0x32, 0x34, 0x2F } },
        { 0x00080003, 118, { 0x2F } },
    };
    for (const auto& c : cases) {
        // The list stays the same and the file is overwritten in each round, so the layout flag
        // alone explains the different sizes.
        page.setFat24(WebFilesPage::isFat24Type(c.moduleType));
        const auto saved = page.saveWebFile((dir / "site").string());
        ASSERT_TRUE(saved.written) << (saved.box ? saved.box->text : "");
        EXPECT_EQ(saved.path, (dir / "site.web").string());
        const auto bytes = readBack(saved.path);
        ASSERT_EQ(bytes.size(), c.size) << std::hex << c.moduleType;
        EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), bytes.begin())) << std::hex << c.moduleType;
    }
}

TEST_F(WebFilesPageTest, ImagesThePageCannotBuildAreRefusedBeforeAnythingIsWrittenOrErased)
{
    struct Case {
        const char* name;
        std::size_t size;
        bool fat24;
        const char* errorPart;
    };
    // The second file is under 65,536 bytes by itself, but its 14-byte entry and the 2-byte end
    // mark bring the standard image to 65,546, more than two-byte fields can address.
    const Case cases[] = {
        { "my page.html", 10, false, "contains a space" },
        { "big.jpeg", 65530, false, "standard layout" },
    };
    for (const auto& c : cases) {
        // The page is shared by the cases, so the earlier refused file has to go or it would cause
        // the next refusal too.
        page.clearList();
        page.setFat24(c.fat24);
        page.addFiles({ makeFile(c.name, c.size) });
        const auto target = (dir / "out").string();
        const auto saved = page.saveWebFile(target);
        EXPECT_FALSE(saved.written) << c.name;
        ASSERT_TRUE(saved.box) << c.name;
        EXPECT_NE(saved.box->text.find(c.errorPart), std::string::npos) << saved.box->text;
        EXPECT_FALSE(fs::exists(target + ".web")) << c.name;

        // Loading meets the same refusal as saving. It must come before the erase request, since
        // the module would otherwise lose its content with nothing to replace it.
        const auto loaded = page.load(true);
        EXPECT_TRUE(loaded.send.empty()) << c.name << ": not even the erase request";
        ASSERT_TRUE(loaded.box) << c.name;
        EXPECT_EQ(loaded.box->caption, "Load files error");
        EXPECT_NE(loaded.box->text.find(c.errorPart), std::string::npos) << loaded.box->text;
        EXPECT_EQ(page.state(), WebFilesState::Idle);
    }
    // The same large file fits the "Fat 24" layout.
    page.setFat24(true);
    // big.jpeg is still listed from the last case, so the layout is the one thing that changed.
    EXPECT_EQ(page.load(true).send, eraseRequest());
}

TEST_F(WebFilesPageTest, SaveIncOnlyFromTheVisiblePage)
{
    page.addFiles({ makeFile("index.html", 100) });
    const auto target = (dir / "image.INC").string();
    EXPECT_FALSE(page.saveIncludeFile(target, false).written);
    EXPECT_FALSE(fs::exists(target + ".inc"));
    const auto saved = page.saveIncludeFile(target, true);
    ASSERT_TRUE(saved.written);
    EXPECT_EQ(saved.path, target + ".inc");
    const auto text = readBack(saved.path);
    EXPECT_EQ(text.size(), 59u * 12u);
    // Each word takes its first byte as the low half: the image starts 2F 69 6E 64, which is
    // written as 0x692F and 0x646E.
    EXPECT_EQ(std::string(text.begin(), text.begin() + 24), " dw 0x692F\r\n dw 0x646E\r\n");

    page.clearList();
    EXPECT_FALSE(page.saveIncludeFile((dir / "none").string(), true).written);
    EXPECT_FALSE(fs::exists(dir / "none.inc"));
}

TEST_F(WebFilesPageTest, LoadOfA3129ByteImageMovesTheProgressAndEndsIdle)
{
    addTheTwoFiles();
    ByteBuffer image;
    ASSERT_TRUE(buildWebImage(page.files(), WebLayout::Standard, image).ok);
    ASSERT_EQ(image.size(), 3129u);

    const auto first = page.load(true);
    EXPECT_EQ(first.send, eraseRequest());
    EXPECT_TRUE(first.startAnswerTimer);
    EXPECT_FALSE(first.progress) << "the bar keeps its place until the first block";
    EXPECT_EQ(page.state(), WebFilesState::Loading);
    EXPECT_EQ(page.webImage(), image);

    std::vector<int> progress;
    std::size_t block = 0;
    // From here each answer yields the next action. The erase answer releases block 0, and every
    // BytesWritten releases one more, so a single block is waiting for its answer at a time.
    WebFilesAction a = page.uploadAnswer(statusAnswer("MemoryErased"), true);
    // The closing action carries the last block itself, so it leaves the loop unchecked and is
    // examined below. That is why 48 progress values are collected for 49 blocks.
    while (!a.closeConnection) {
        ASSERT_EQ(a.send, blockFrame(image, block)) << block;
        ASSERT_TRUE(a.progress);
        EXPECT_TRUE(a.startAnswerTimer);
        progress.push_back(*a.progress);
        ++block;
        a = page.uploadAnswer(statusAnswer("BytesWritten"), true);
    }
    // The last block goes out together with the close, and the bar ends at 100.
    EXPECT_EQ(a.send, blockFrame(image, 48));
    EXPECT_EQ(a.progress, 100);
    EXPECT_TRUE(a.stopAnswerTimer);
    EXPECT_FALSE(a.box);
    ASSERT_EQ(progress.size(), 48u);
    // Blocks hold 64 bytes, hence 6400 for a percentage, and the division drops the fraction: 204
    // / 100 style rounding gives 2 after the first block and 4 after the second.
    for (std::size_t k = 0; k < progress.size(); ++k)
        EXPECT_EQ(progress[k], static_cast<int>((k + 1) * 6400 / 3129)) << k;
    EXPECT_EQ(progress.front(), 2);
    EXPECT_EQ(progress[1], 4);
    EXPECT_EQ(page.state(), WebFilesState::Idle);
    EXPECT_TRUE(page.webImage().empty());
    EXPECT_EQ(page.progress(), 100);

    // The answer to the last block, and the disconnect that follows, change nothing.
    EXPECT_TRUE(page.uploadAnswer(statusAnswer("BytesWritten"), true).send.empty());
    EXPECT_FALSE(page.connectionEnded().box);
    EXPECT_EQ(page.state(), WebFilesState::Idle);
}

TEST_F(WebFilesPageTest, AnEmptyListLoadsTheEndMarkAlone)
{
    page.load(true);
    // The end mark is two 0x24 bytes. They fit in one block, so the erase answer brings both the
    // block and the close.
    EXPECT_EQ(page.webImage(), (ByteBuffer { 0x24, 0x24 }));
    const auto a = page.uploadAnswer(statusAnswer("MemoryErased"), true);
    EXPECT_EQ(a.send, blockFrame(ByteBuffer { 0x24, 0x24 }, 0));
    EXPECT_TRUE(a.closeConnection);
    EXPECT_EQ(page.state(), WebFilesState::Idle);
}

TEST_F(WebFilesPageTest, ALoadEndsOnRefusalDisconnectAndTimeOut)
{
    // `event` is what interrupts the load, `closes` whether the page asks for the connection to be
    // closed, and `box` what the user is told, if anything.
    struct Case {
        const char* name;
        std::function<WebFilesAction(WebFilesPage&)> event;
        bool closes;
        std::optional<PageBox> box;
    };
    // The two cases where the connection is already gone ask for no close and show no box.
    // BytesWritten with an exclamation mark counts as unknown, so a word must match in full.
    const Case cases[] = {
        { "refused status", [](WebFilesPage& p) { return p.uploadAnswer(statusAnswer("FlashMemoryExceded"), true); },
            true, PageBox { "Load web error : flash memory exceeded.", "Error" } },
        { "alignment", [](WebFilesPage& p) { return p.uploadAnswer(statusAnswer("Not8BytesAligned"), true); }, true,
            PageBox { "Load web error : not 8 bytes aligned.", "Error" } },
        { "unknown word", [](WebFilesPage& p) { return p.uploadAnswer(statusAnswer("BytesWritten!"), true); }, true,
            PageBox { "Load web error : unknown error.", "Error" } },
        { "connection lost", [](WebFilesPage& p) { return p.connectionEnded(); }, false, std::nullopt },
        { "answer on a closed connection",
            [](WebFilesPage& p) { return p.uploadAnswer(statusAnswer("BytesWritten"), false); }, false, std::nullopt },
        { "module silent", [](WebFilesPage& p) { return p.answerTimedOut(); }, true,
            PageBox { "Load web error : the module stopped answering.", "Error" } },
    };
    for (const auto& c : cases) {
        WebFilesPage p;
        p.addFiles({ makeFile("a.gif", 3000) });
        p.load(true);
        p.uploadAnswer(statusAnswer("MemoryErased"), true);
        p.uploadAnswer(statusAnswer("BytesWritten"), true);
        // Two blocks are out at this point: 2 * 6400 / 3013 gives 4. Each case thus interrupts a
        // load that is well under way.
        ASSERT_EQ(p.progress(), 4) << c.name;

        const auto a = c.event(p);
        EXPECT_TRUE(a.send.empty()) << c.name;
        EXPECT_EQ(a.closeConnection, c.closes) << c.name;
        EXPECT_EQ(a.box, c.box) << c.name;
        EXPECT_TRUE(a.stopAnswerTimer) << c.name;
        EXPECT_EQ(p.state(), WebFilesState::Idle) << c.name;
        EXPECT_TRUE(p.webImage().empty()) << c.name;

        // Nothing more is sent for late answers or a late time-out.
        EXPECT_TRUE(p.uploadAnswer(statusAnswer("BytesWritten"), true).send.empty()) << c.name;
        EXPECT_FALSE(p.answerTimedOut().box) << c.name;
        // A new load starts from the erase request again.
        EXPECT_EQ(p.load(true).send, eraseRequest()) << c.name;
        EXPECT_EQ(p.uploadAnswer(statusAnswer("MemoryErased"), true).send, blockFrame(p.webImage(), 0)) << c.name;
    }
}

TEST_F(WebFilesPageTest, ReadsThatAreNoStatusAnswerAreIgnored)
{
    addTheTwoFiles();
    page.load(true);
    // Four bytes, one byte and an empty read: none is a status answer. The load stays open and the
    // timer is not restarted, so stray bytes cannot put off the time-out.
    for (const ByteBuffer& read : { ByteBuffer { 0x00, 0x23, 0x00, 0x00 }, ByteBuffer { 0x00 }, ByteBuffer {} }) {
        const auto a = page.uploadAnswer(read, true);
        EXPECT_TRUE(a.send.empty());
        EXPECT_FALSE(a.startAnswerTimer) << "the wait for the real answer goes on";
        EXPECT_FALSE(a.box);
        EXPECT_EQ(page.state(), WebFilesState::Loading);
    }
}

TEST_F(WebFilesPageTest, LoadWithoutAConnection)
{
    addTheTwoFiles();
    // The list could be built, so the refusal comes from the connection alone. Nothing of the load
    // is kept: no image, no timer, and the state is still Idle.
    const auto a = page.load(false);
    EXPECT_TRUE(a.send.empty());
    EXPECT_EQ(a.box, (PageBox { "Socket not active !", "Load files error" }));
    EXPECT_FALSE(a.startAnswerTimer);
    EXPECT_EQ(page.state(), WebFilesState::Idle);
    EXPECT_TRUE(page.webImage().empty());
}
