// The three page widgets against the virtual module program on 127.0.0.1 with
// shifted ports (no root, nothing leaves loopback): the UART page through the
// module's echoing UART port, the I2C page through the main port, and a web
// image loaded by the web files page and read back over HTTP.
#include "moduleprocess.h"
#include "protocol/reassembler.h"
#include "setbench/i2cpage/i2cpage.h"
#include "setbench/uart/uartpage.h"
#include "setbench/webfiles/loadfilespage.h"
#include "webcontent/webfile.h"

#include <httplib.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace ruvo;
using namespace ruvo::setbench;
using ruvo::vmod::test::ModuleProcess;
using ruvo::vmod::test::startOnFreePorts;
namespace fs = std::filesystem;

namespace {

// Drives each page widget by its controls and checks what a separate module process sends back.
// SetUp starts that process and fills offset; connectTo then joins one TCP socket to the page: the
// page writes through the returned functions, and arriving bytes go to the test's own onRead.
// Reads need the event loop, so results are awaited with timed waits. The page is a local of the
// test and dies before the fixture's socket, so no events may be processed after that.
class PagesAgainstModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        module = startOnFreePorts(offset, { "--i2c", "0x50:name=Sensor" }, &why);
        ASSERT_TRUE(module) << "no free set of ports: " << why;
    }

    // The main window's side of the connection: a graceful close, reads handed on.
    PageConnection connectTo(int port, std::function<void(const QByteArray&)> onRead)
    {
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(offset + port));
        // An EXPECT, since the ASSERT macros compile only in functions that return void.
        EXPECT_TRUE(socket.waitForConnected(3000));
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this, onRead] { onRead(socket.readAll()); });
        // In order: is it open, send, close. disconnectFromHost writes out what is still queued
        // before it closes, so a page may close right after its last send.
        return {
            [this] { return socket.state() == QAbstractSocket::ConnectedState; },
            [this](const QByteArray& b) { socket.write(b); },
            [this] { socket.disconnectFromHost(); },
        };
    }

    int offset = 0;
    std::unique_ptr<ModuleProcess> module;
    // Declared last, so destroyed first: the socket goes before the module process object.
    QTcpSocket socket;
};

template <class T>
T* control(QWidget& page, const char* name)
{
    T* c = page.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

} // namespace

TEST_F(PagesAgainstModule, UartPageSeesItsLineEchoed)
{
    UartTerminalPage page;
    page.setConnection(connectTo(8000, [&page](const QByteArray& b) { page.receive(b); }));
    control<QCheckBox>(page, "CR_CB")->setChecked(true);
    control<QCheckBox>(page, "LF_CB")->setChecked(true);
    QTest::mouseClick(control<QPushButton>(page, "AsciiB"), Qt::LeftButton);
    auto* memo = control<QPlainTextEdit>(page, "RowDataMemo");
    QTRY_COMPARE_WITH_TIMEOUT(memo->toPlainText(), QStringLiteral("varnok\n"), 3000);
    auto* table = control<QPlainTextEdit>(page, "BinDecHexRXMemo");
    // Newest byte first: the line ends in k, CR, LF, so the table opens with LF, CR, k. The memo
    // shows the CR and LF as a single line break; only the table tells that both came back.
    EXPECT_TRUE(table->toPlainText().startsWith("00001010\t10\t0x0A\tLF\n00001101\t13\t0x0D\tCR\n01101011\t107\t0x6B\tk"));
}

TEST_F(PagesAgainstModule, I2CPageScansAndReadsTheDevice)
{
    I2CPage page;
    // Keeps the start of a frame that one read cut off until the next read completes it, so it has
    // to outlive the single callback.
    protocol::Reassembler reassembler;
    page.setConnection(connectTo(8010, [&](const QByteArray& b) {
        for (const auto& frame : reassembler.feed(ByteView(reinterpret_cast<const std::uint8_t*>(b.constData()),
                 static_cast<std::size_t>(b.size()))))
            page.receiveFrame(frame);
    }));
    auto* tabs = control<QTabWidget>(page, "I2C_PageControl");
    // A tab widget signals only a real change of index; going to 0 first makes the step to 1 one.
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(1); // the switch to "Scan Bus" scans
    auto* list = control<QListWidget>(page, "I2CDeviceListB");
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 3000);
    EXPECT_EQ(list->item(0)->text(), "0x50");

    list->setCurrentRow(0);
    // Selecting a row from code sends no click, so the handler is called directly.
    page.I2CDeviceListBClick();
    EXPECT_EQ(control<QLineEdit>(page, "EI2CAddr")->text(), "0x50");
    // Register 0x15 holds the name: write its number, read 6 bytes.
    control<QLineEdit>(page, "HexaEdit")->setText("15");
    control<QSpinBox>(page, "CSReadNbBytes")->setValue(6);
    QTest::mouseClick(control<QPushButton>(page, "HexaB"), Qt::LeftButton);
    auto* memo = control<QPlainTextEdit>(page, "MI2CRXData");
    // 53 to 72 spell Sensor, the six bytes asked for; the memo ends with one more value, 87.
    QTRY_COMPARE_WITH_TIMEOUT(memo->toPlainText(), QStringLiteral("53 65 6E 73 6F 72 87 "), 3000);
}

TEST_F(PagesAgainstModule, WebFilesPageLoadsAnImageTheModuleServes)
{
    const fs::path dir = fs::temp_directory_path() / ("modulepages-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string html = "<html><body>Loaded by the web files page</body></html>";
    // 3000 bytes that step by 7 modulo 256 (0, 7, 14, ... 252, 3) take on every byte value, zero
    // included, so text handling anywhere on the way would show.
    ByteBuffer gif(3000);
    for (std::size_t i = 0; i < gif.size(); ++i)
        gif[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(writeFileBytes((dir / "a.gif").string(), gif));
    ASSERT_TRUE(writeFileBytes((dir / "index.html").string(), ByteBuffer(html.begin(), html.end())));

    LoadFilesPage page;
    // A successful load shows no box; any box fails the test with its text.
    page.setBoxFunction([](QWidget*, const QString& text, const QString&, PageIcon) { ADD_FAILURE() << text.toStdString(); });
    page.setOpenFilesFunction([&](QWidget*, const QString&, const QString&) {
        return QStringList { QString::fromStdString((dir / "a.gif").string()),
            QString::fromStdString((dir / "index.html").string()) };
    });
    page.setConnection(connectTo(8004, [&page](const QByteArray& b) { page.uploadAnswer(b); }));
    QObject::connect(&socket, &QTcpSocket::disconnected, &page, [&page] { page.connectionEnded(); });
    page.BAddFileClick();
    QSignalSpy ended(&page, &LoadFilesPage::loadEnded);
    page.BLoadFilesClick();
    ASSERT_TRUE(ended.wait(10000));
    fs::remove_all(dir);

    // The module has the last block too: both files come back whole.
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 3000);
    // This client blocks without running Qt events, which works because the module answers from
    // its own process.
    httplib::Client http("127.0.0.1", offset + 80);
    const auto index = http.Get("/index.html");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status, 200);
    EXPECT_EQ(index->body, html);
    const auto image = http.Get("/a.gif");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->body, std::string(gif.begin(), gif.end()));
}
