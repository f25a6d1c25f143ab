// The I2C, UART terminal and web files pages hosted in Setbench's real window,
// and the IP address change dialog opened from its menu, on the offscreen
// platform against virtual modules in one lab: a DB module with two I2C
// devices that takes web images, a "Fat 24" module, one whose I2C bus fails,
// one that refuses flash blocks, one that drops the flash connection halfway
// and one to be moved to a new address.
#include "../common/qtprint.h"
#include "../discovery/changeipform/dialogdriver.h"
#include "framecheck.h"
#include "protocol/i2c.h"
#include "setbench/i2cpage/i2cpage.h"
#include "setbench/uart/uartpage.h"
#include "setbench/webfiles/loadfilespage.h"
#include "webcontent/webfile.h"
#include "webcontent/webimage.h"
#include "windowdriver.h"
#include "windowlab.h"

#include <httplib.h>

#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

using namespace ruvo;
using namespace ruvo::setbench;
using namespace ruvo::setbench::testing;
namespace fs = std::filesystem;

namespace {

const QString kPages = QStringLiteral("192.168.16.120");
const QString kFat24 = QStringLiteral("192.168.16.121");
const QString kBusError = QStringLiteral("192.168.16.122");
const QString kRefuse = QStringLiteral("192.168.16.123");
const QString kMove = QStringLiteral("192.168.16.124");
const QString kDrop = QStringLiteral("192.168.16.125");
const QString kMoveMac = QStringLiteral("00-0B-2A-00-01-24");

constexpr int kReadWriteTab = 0;
constexpr int kScanTab = 1;

class SetbenchPagesLab : public WindowLab {
protected:
    static void SetUpTestSuite()
    {
        startLab({ //
            "--ip", kPages.toStdString(), "--type", "db", "--i2c", "0x50:name=Sensor", "--i2c", "0x21:name=Relay", //
            "--ip", kFat24.toStdString(), "--type", "0x00080002", //
            "--ip", kBusError.toStdString(), "--type", "db", "--i2c", "0x50", "--fault", "i2cerr=1", //
            "--ip", kRefuse.toStdString(), "--type", "db", "--fault", "refuse", //
            "--ip", kMove.toStdString(), "--type", "db", "--mac", kMoveMac.toStdString(), //
            "--ip", kDrop.toStdString(), "--type", "db", "--fault", "drop=5" });
    }

    void TearDown() override
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }

    // Waits, with the event loop running, until `done` holds.
    static bool waitUntil(const std::function<bool()>& done, int ms = 3000) { return QTest::qWaitFor(done, ms); }

    static QStringList lines(const QPlainTextEdit* memo)
    {
        return memo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // A file with these bytes in this test's own folder.
    QString makeFile(const std::string& name, const ByteBuffer& bytes)
    {
        if (dir.empty()) {
            dir = fs::temp_directory_path() / ("setbench-pages-" + std::to_string(::getpid()));
            fs::create_directories(dir);
        }
        EXPECT_TRUE(writeFileBytes((dir / name).string(), bytes));
        return QString::fromStdString((dir / name).string());
    }

    // The web files page's file dialogs answer from `toOpen` and `toSave`.
    void answerFileDialogs(LoadFilesPage* page)
    {
        page->setOpenFilesFunction([this](QWidget*, const QString&, const QString&) { return toOpen; });
        page->setSaveFileFunction([this](QWidget*, const QString&, const QString&) { return toSave; });
    }

    fs::path dir;
    QStringList toOpen;
    QString toSave;
};

ByteBuffer i2cFrame(std::uint16_t id, ByteBuffer data) { return protocol::buildFrame(protocol::fn::I2CTransaction, id, data); }

TEST_F(SetbenchPagesLab, I2CTabsScanReadAndWriteThroughTheMainPort)
{
    WindowDriver d;
    openMain(d, kPages);
    auto* tabs = d.get<QTabWidget>("I2C_PageControl");
    auto* list = d.get<QListWidget>("I2CDeviceListB");
    auto* memo = d.get<QPlainTextEdit>("MI2CRXData");
    EXPECT_TRUE(d.get("I2C_PageControl")->isVisible());
    EXPECT_EQ(tabs->currentIndex(), kScanTab);

    // Leaving "Scan Bus" sends nothing; coming back scans at once.
    const std::size_t before = d.sent.size();
    tabs->setCurrentIndex(kReadWriteTab);
    EXPECT_EQ(d.sent.size(), before);
    tabs->setCurrentIndex(kScanTab);
    ASSERT_EQ(d.sent.size(), before + 1);
    EXPECT_EQ(d.sent.back(), (ByteBuffer { 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFA }));
    ASSERT_TRUE(waitUntil([&] { return list->count() == 2; }));
    EXPECT_EQ(list->item(0)->text(), "0x21");
    EXPECT_EQ(list->item(1)->text(), "0x50");
    EXPECT_EQ(d.text("NbI2CDeviceLabel"), "2");
    // "Scan" empties the list before it asks again.
    d.click("ScanI2CB");
    EXPECT_EQ(list->count(), 0);
    ASSERT_TRUE(waitUntil([&] { return list->count() == 2; }));

    // A click on an address takes it to "Read - Write".
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(tabs->currentIndex(), kReadWriteTab);
    EXPECT_EQ(d.text("EI2CAddr"), "0x50");
    EXPECT_EQ(d.get<QSpinBox>("CSI2CAddr")->value(), 0x50);

    struct Case {
        const char* write;
        int read;
        ByteBuffer data; // of the request, after its header
        const char* line; // the answer's line in "Data received :"
    };
    const Case cases[] = {
        // A register the device does not have reads as erased bytes.
        { "A2 3F", 2, { 0x50, 0x02, 0xA2, 0x3F, 0x02 }, "FF FF 87 " },
        // Register 0x15 holds the name; then a read-only transaction reads it.
        { "15", 0, { 0x50, 0x01, 0x15, 0x00 }, "87 " },
        { "", 6, { 0x50, 0x00, 0x06 }, "53 65 6E 73 6F 72 87 " },
    };
    std::uint16_t id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        d.setText("HexaEdit", QString::fromLatin1(c.write));
        d.get<QSpinBox>("CSReadNbBytes")->setValue(c.read);
        d.click("HexaB");
        EXPECT_EQ(d.sent.back(), i2cFrame(++id, c.data));
        ASSERT_TRUE(waitUntil([&] { return lines(memo).size() == id; }));
        EXPECT_EQ(lines(memo).back(), QString::fromLatin1(c.line));
    }
    // The first request of the window, as the module receives it.
    EXPECT_EQ(i2cFrame(1, cases[0].data),
        (ByteBuffer { 0x00, 0x07, 0x00, 0x01, 0x00, 0x05, 0x50, 0x02, 0xA2, 0x3F, 0x02, 0x0B, 0xB1 }));
    EXPECT_TRUE(d.boxes.empty());
    ASSERT_TRUE(d.close());

    // Closed: nothing is sent, yet the request is counted.
    const std::size_t closedAt = d.sent.size();
    d.window->i2cPage()->HexaBClick();
    EXPECT_EQ(d.sent.size(), closedAt);
    EXPECT_EQ(d.window->i2cPage()->requestCounter().count(), 4u);
}

TEST_F(SetbenchPagesLab, I2CBusErrorShowsItsBoxForScanAndTransaction)
{
    WindowDriver d;
    openMain(d, kBusError);
    d.click("ScanI2CB");
    ASSERT_TRUE(waitUntil([&] { return d.boxes.size() == 1; }));
    d.get<QTabWidget>("I2C_PageControl")->setCurrentIndex(kReadWriteTab);
    d.setText("EI2CAddr", "0x50");
    d.click("HexaB");
    ASSERT_TRUE(waitUntil([&] { return d.boxes.size() == 2; }));
    for (const auto& box : d.boxes) {
        EXPECT_EQ(box.text, QString::fromStdString(protocol::i2cErrorText(1)));
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.icon, BoxIcon::Warning);
    }
    EXPECT_EQ(d.get<QListWidget>("I2CDeviceListB")->count(), 0);
    EXPECT_TRUE(d.get<QPlainTextEdit>("MI2CRXData")->toPlainText().isEmpty());
    ASSERT_TRUE(d.close());
}

TEST_F(SetbenchPagesLab, UartTerminalSendsEachNotationAndShowsTheEcho)
{
    WindowDriver d;
    ASSERT_TRUE(d.open(kPages, SerialPort));
    EXPECT_TRUE(d.get("UartTerminalPage")->isVisible());
    auto* text = d.get<QPlainTextEdit>("RowDataMemo");
    auto* table = d.get<QPlainTextEdit>("BinDecHexRXMemo");

    struct Case {
        const char* button;
        const char* edit;
        const char* value;
        std::vector<const char*> checked;
        ByteBuffer bytes;
    };
    const Case cases[] = {
        { "AsciiB", "AsciiEdit", "varnok", { "CR_CB", "LF_CB" }, { 0x76, 0x61, 0x72, 0x6E, 0x6F, 0x6B, 0x0D, 0x0A } },
        { "AsciiB", "AsciiEdit", "abc", { "CheckSum_CB" }, { 0x61, 0x62, 0x63, 0x3B, 0x9D } },
        { "HexB", "HexEdit", "1 2 3", {}, { 0x01, 0x02, 0x03 } },
        { "DecB", "DecEdit", "300", {}, { 0x2C } },
        { "HexB", "HexEdit", "A23", { "NULL_CB" }, { 0x23, 0x00 } },
    };
    const char* const endBoxes[] = { "NULL_CB", "CR_CB", "LF_CB", "CheckSum_CB" };
    int echoed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        for (const char* box : endBoxes)
            d.get<QCheckBox>(box)->setChecked(std::find(c.checked.begin(), c.checked.end(), std::string_view(box))
                != c.checked.end());
        d.setText(c.edit, QString::fromLatin1(c.value));
        const std::size_t before = d.sent.size();
        d.click(c.button);
        ASSERT_EQ(d.sent.size(), before + 1);
        EXPECT_EQ(d.sent.back(), c.bytes);
        // The module's UART echoes the bytes: one table line each.
        echoed += static_cast<int>(c.bytes.size());
        ASSERT_TRUE(waitUntil([&] { return UartTerminalPage::memoLines(table) == echoed; }));
    }
    EXPECT_TRUE(d.boxes.empty());

    // A bad hexadecimal character: the conversion error, nothing sent.
    d.setText("HexEdit", "4G");
    const std::size_t before = d.sent.size();
    d.click("HexB");
    EXPECT_EQ(d.sent.size(), before);
    ASSERT_EQ(d.boxes.size(), 1u);

    d.click("ClearB");
    EXPECT_TRUE(text->toPlainText().isEmpty());
    EXPECT_TRUE(table->toPlainText().isEmpty());
    for (const char* box : endBoxes)
        d.get<QCheckBox>(box)->setChecked(false);
    d.get<QCheckBox>("CR_CB")->setChecked(true);
    d.get<QCheckBox>("LF_CB")->setChecked(true);
    d.setText("AsciiEdit", "OK");
    d.click("AsciiB");
    ASSERT_TRUE(waitUntil([&] { return UartTerminalPage::memoLines(table) == 4; }));
    EXPECT_EQ(text->toPlainText(), "OK\n");
    // Newest byte first.
    EXPECT_EQ(lines(table),
        (QStringList { "00001010\t10\t0x0A\tLF", "00001101\t13\t0x0D\tCR", "01001011\t75\t0x4B\tK",
            "01001111\t79\t0x4F\tO" }));
    ASSERT_TRUE(d.close());
    // The memos keep their contents across connections.
    EXPECT_EQ(text->toPlainText(), "OK\n");
}

TEST_F(SetbenchPagesLab, WebFilesPageLoadsSavesAndRefuses)
{
    ByteBuffer gif(3000);
    for (std::size_t i = 0; i < gif.size(); ++i)
        gif[i] = static_cast<std::uint8_t>(i * 7);
    const std::string html(100, 'h');
    toOpen = { makeFile("a.gif", gif), makeFile("index.html", ByteBuffer(html.begin(), html.end())) };

    WindowDriver d;
    LoadFilesPage* page = d.window->loadFilesPage();
    answerFileDialogs(page);
    ASSERT_TRUE(d.open(kPages, WebFilesPort));
    EXPECT_TRUE(d.get("LoadFilesPage")->isVisible());
    EXPECT_FALSE(d.visible("CBFat24"));
    EXPECT_FALSE(d.visible("BSaveInc"));
    d.click("BAddFile");
    EXPECT_EQ(d.text("LTotalFilesLength"), "3100 Bytes");
    ByteBuffer image;
    ASSERT_TRUE(buildWebImage(page->model().files(), WebLayout::Standard, image).ok);
    ASSERT_EQ(image.size(), 3129u);

    // The load: the erase, then 49 blocks, the bar at blocks sent x 6400 / 3,129.
    std::vector<int> progress;
    QObject::connect(d.get<QProgressBar>("PBLoadingFiles"), &QProgressBar::valueChanged,
        [&](int v) { progress.push_back(v); });
    QSignalSpy ended(page, &LoadFilesPage::loadEnded);
    QSignalSpy settled(d.window.get(), &TFormMain::connectionSettled);
    d.click("BLoadFiles");
    EXPECT_FALSE(d.visible("LBFiles"));
    EXPECT_TRUE(d.visible("LLoading"));
    EXPECT_FALSE(d.enabled("BAddFile"));
    ASSERT_TRUE(ended.wait(20000));
    std::vector<int> expected;
    for (int k = 1; k <= 49; ++k)
        expected.push_back(k * 6400 / 3129);
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(expected.back(), 100);
    EXPECT_TRUE(d.boxes.empty()) << d.boxes.front().text.toStdString();
    // The page closes the connection, gracefully, and the window goes idle.
    ASSERT_TRUE(settled.count() > 0 || settled.wait(3000));
    EXPECT_EQ(d.window->statusText(), "Disconnected");
    EXPECT_TRUE(d.visible("GBInit"));
    EXPECT_TRUE(d.visible("LBFiles"));
    EXPECT_TRUE(d.enabled("BLoadFiles"));

    // The module serves both files whole, the last block's bytes included.
    httplib::Client http(kPages.toStdString(), 80);
    http.set_connection_timeout(3);
    const auto served = http.Get("/a.gif");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->body.size(), gif.size());
    EXPECT_TRUE(served->body == std::string(gif.begin(), gif.end()));
    const auto index = http.Get("/index.html");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->body, html);

    // Refusals. A module that refuses a block: its reason in a box, the connection closed.
    ASSERT_TRUE(d.open(kRefuse, WebFilesPort));
    settled.clear();
    d.click("BLoadFiles");
    ASSERT_TRUE(waitUntil([&] { return !d.boxes.empty(); }, 10000));
    EXPECT_TRUE(d.boxes[0].text.startsWith("Load web error : ")) << d.boxes[0].text.toStdString();
    EXPECT_EQ(d.boxes[0].caption, "Error");
    ASSERT_TRUE(settled.count() > 0 || settled.wait(3000));
    EXPECT_EQ(d.window->statusText(), "Disconnected");
    EXPECT_TRUE(d.enabled("BLoadFiles"));

    // A module that drops the connection halfway: the page is idle again, its image gone, no box.
    ASSERT_TRUE(d.open(kDrop, WebFilesPort));
    settled.clear();
    d.click("BLoadFiles");
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_EQ(d.window->statusText(), "Disconnected");
    EXPECT_EQ(d.boxes.size(), 1u);
    EXPECT_TRUE(d.visible("LBFiles"));
    EXPECT_TRUE(d.enabled("BLoadFiles"));
    EXPECT_TRUE(page->model().webImage().empty());

    // An image that cannot be built erases nothing.
    ASSERT_TRUE(d.open(kPages, WebFilesPort));
    toOpen = { makeFile("my page.html", ByteBuffer(10, 'x')) };
    d.click("BAddFile");
    const std::size_t sentBefore = d.sent.size();
    d.click("BLoadFiles");
    ASSERT_EQ(d.boxes.size(), 2u);
    EXPECT_EQ(d.boxes[1].caption, "Load files error");
    EXPECT_EQ(d.sent.size(), sentBefore);
    EXPECT_TRUE(d.enabled("BLoadFiles"));
    d.click("BClearFilesList");
    ASSERT_TRUE(d.close());
    // Without a connection the page refuses at once.
    page->BLoadFilesClick();
    ASSERT_EQ(d.boxes.size(), 3u);
    EXPECT_EQ(d.boxes[2].text, "Socket not active !");
    EXPECT_EQ(d.boxes[2].caption, "Load files error");
    EXPECT_TRUE(page->model().webImage().empty());
}

TEST_F(SetbenchPagesLab, SaveWebTakesTheLayoutOfTheLastModuleReadOnTheMainPort)
{
    const std::string html(100, 'h');
    toOpen = { makeFile("index.html", ByteBuffer(html.begin(), html.end())) };
    WindowDriver d;
    LoadFilesPage* page = d.window->loadFilesPage();
    answerFileDialogs(page);

    struct Case {
        const QString& readOnMainPort;
        const QString& loadedOnWebPort;
        WebLayout layout;
        const char* typed;
        const char* written;
    };
    const Case cases[] = {
        { kFat24, kPages, WebLayout::Fat24, "x.WEB", "x.WEB.web" },
        { kPages, kFat24, WebLayout::Standard, "site.web", "site.web" },
        { kFat24, kFat24, WebLayout::Fat24, "site", "site.web" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        openMain(d, c.readOnMainPort);
        ASSERT_TRUE(d.close());
        // Connecting on the web files port does not change the choice, whatever
        // the type probe before it hears.
        ASSERT_TRUE(d.open(c.loadedOnWebPort, WebFilesPort));
        EXPECT_EQ(d.get<QCheckBox>("CBFat24")->isChecked(), c.layout == WebLayout::Fat24);
        if (page->model().files().empty())
            d.click("BAddFile");
        toSave = QString::fromStdString((dir / c.typed).string());
        d.click("WebFileB");
        ByteBuffer image;
        ASSERT_TRUE(buildWebImage(page->model().files(), c.layout, image).ok);
        EXPECT_EQ(readFileBytes((dir / c.written).string()).value_or(ByteBuffer {}), image);
        fs::remove(dir / c.written);
        ASSERT_TRUE(d.close());
    }
    EXPECT_TRUE(d.boxes.empty());
}

TEST_F(SetbenchPagesLab, MenuOpensTheAddressDialogWhichMovesAModule)
{
    WindowDriver d;
    discovery::TFormChangeIPAdd dialog;
    dialog.setQuestionFunction(askYesNo);
    d.window->setChangeIPForm(&dialog);
    discovery::testing::ChangeIPDialogDriver driver(dialog);

    // The menu first closes the open connection.
    openMain(d, kMove);
    QSignalSpy scanned(&dialog, &discovery::TFormChangeIPAdd::scanFinished);
    QSignalSpy settled(d.window.get(), &TFormMain::connectionSettled);
    d.action("IPAddresseasyconfig1")->trigger();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_TRUE(scanned.count() > 0 || scanned.wait(5000));
    ASSERT_TRUE(settled.count() > 0 || settled.wait(3000));
    EXPECT_EQ(d.window->statusText(), "Disconnected");
    EXPECT_EQ(dialog.step(), 1);

    // Two adapters in the lab: the module, then the adapter, then the last number.
    driver.clickRow(driver.modules(), kMoveMac);
    ASSERT_EQ(dialog.step(), 2);
    driver.clickRow(driver.adapters(), "pc0");
    ASSERT_EQ(dialog.step(), 3);
    EXPECT_EQ(driver.edits(), (QStringList { "192", "168", "16", "?" }));
    driver.typeLastNumber("77");
    driver.clickChange();
    EXPECT_NE(moduleLog().find("192.168.16.124 -> 192.168.16.77 mask 255.255.255.0"), std::string::npos)
        << moduleLog();
    EXPECT_EQ(dialog.step(), 1);
    EXPECT_TRUE(d.boxes.empty()) << "the new address answered no ping";

    // The window reaches the module at its new address.
    dialog.close();
    openMain(d, QStringLiteral("192.168.16.77"));
    EXPECT_EQ(d.text("IP3_Edit"), "77");
    ASSERT_TRUE(d.close());
    d.window->setChangeIPForm(nullptr);
}

} // namespace
