// The three page widgets against the virtual module program on 127.0.0.1 with
// shifted ports (no root, nothing leaves loopback): the UART page through the
// module's echoing UART port, the I2C page through the main port, and a web
// image loaded by the web files page and read back over HTTP.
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

#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

extern char** environ;

using namespace ruvo;
using namespace ruvo::setbench;
namespace fs = std::filesystem;

namespace {

// ruvo-module as a child process on 127.0.0.1; ready once it says so.
class ModuleProcess {
public:
    bool start(int offset, const std::vector<std::string>& extra)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<std::string> args = { RUVO_MODULE_BIN, "--ip", "127.0.0.1", "--bind", "127.0.0.1",
            "--no-manage-addresses", "--port-offset", std::to_string(offset) };
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
        return rc == 0 && waitFor("ready 1", 10000);
    }
    bool waitFor(const std::string& text, int timeoutMs)
    {
        while (output_.find(text) == std::string::npos) {
            pollfd p { out_, POLLIN, 0 };
            if (::poll(&p, 1, timeoutMs) <= 0)
                return false;
            char buf[4096];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0)
                return false;
            output_.append(buf, std::size_t(n));
        }
        return true;
    }
    ~ModuleProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

class PagesAgainstModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Another program may hold one of the shifted ports: then another offset is tried.
        for (int attempt = 0; attempt < 5 && !module; ++attempt) {
            offset = 30000 + int((::getpid() * 11 + attempt * 983) % 9000) * 2;
            auto trial = std::make_unique<ModuleProcess>();
            if (trial->start(offset, { "--i2c", "0x50:name=Sensor" }))
                module = std::move(trial);
        }
        ASSERT_TRUE(module) << "no free set of ports";
    }

    // The main window's side of the connection: a graceful close, reads handed on.
    PageConnection connectTo(int port, std::function<void(const QByteArray&)> onRead)
    {
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(offset + port));
        EXPECT_TRUE(socket.waitForConnected(3000));
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this, onRead] { onRead(socket.readAll()); });
        return {
            [this] { return socket.state() == QAbstractSocket::ConnectedState; },
            [this](const QByteArray& b) { socket.write(b); },
            [this] { socket.disconnectFromHost(); },
        };
    }

    int offset = 0;
    std::unique_ptr<ModuleProcess> module;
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
    EXPECT_TRUE(table->toPlainText().startsWith("00001010\t10\t0x0A\tLF\n00001101\t13\t0x0D\tCR\n01101011\t107\t0x6B\tk"));
}

TEST_F(PagesAgainstModule, I2CPageScansAndReadsTheDevice)
{
    I2CPage page;
    protocol::Reassembler reassembler;
    page.setConnection(connectTo(8010, [&](const QByteArray& b) {
        for (const auto& frame : reassembler.feed(ByteView(reinterpret_cast<const std::uint8_t*>(b.constData()),
                 static_cast<std::size_t>(b.size()))))
            page.receiveFrame(frame);
    }));
    auto* tabs = control<QTabWidget>(page, "I2C_PageControl");
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(1); // the switch to "Scan Bus" scans
    auto* list = control<QListWidget>(page, "I2CDeviceListB");
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 3000);
    EXPECT_EQ(list->item(0)->text(), "0x50");

    list->setCurrentRow(0);
    page.I2CDeviceListBClick();
    EXPECT_EQ(control<QLineEdit>(page, "EI2CAddr")->text(), "0x50");
    // Register 0x15 holds the name: write its number, read 6 bytes.
    control<QLineEdit>(page, "HexaEdit")->setText("15");
    control<QSpinBox>(page, "CSReadNbBytes")->setValue(6);
    QTest::mouseClick(control<QPushButton>(page, "HexaB"), Qt::LeftButton);
    auto* memo = control<QPlainTextEdit>(page, "MI2CRXData");
    QTRY_COMPARE_WITH_TIMEOUT(memo->toPlainText(), QStringLiteral("53 65 6E 73 6F 72 87 "), 3000);
}

TEST_F(PagesAgainstModule, WebFilesPageLoadsAnImageTheModuleServes)
{
    const fs::path dir = fs::temp_directory_path() / ("modulepages-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string html = "<html><body>Loaded by the web files page</body></html>";
    ByteBuffer gif(3000);
    for (std::size_t i = 0; i < gif.size(); ++i)
        gif[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(writeFileBytes((dir / "a.gif").string(), gif));
    ASSERT_TRUE(writeFileBytes((dir / "index.html").string(), ByteBuffer(html.begin(), html.end())));

    LoadFilesPage page;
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
    httplib::Client http("127.0.0.1", offset + 80);
    const auto index = http.Get("/index.html");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status, 200);
    EXPECT_EQ(index->body, html);
    const auto image = http.Get("/a.gif");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->body, std::string(gif.begin(), gif.end()));
}
