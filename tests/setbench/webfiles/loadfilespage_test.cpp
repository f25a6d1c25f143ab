// The web files page as a widget on the offscreen platform: its controls with
// the connection recorded, and loads over a real loopback connection to a
// small module stand-in that answers (or stops answering) the status words.
#include "setbench/webfiles/loadfilespage.h"

#include "../pagehost/fakehost.h"
#include "protocol/frame.h"
#include "webcontent/webfile.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace ruvo;
using namespace ruvo::setbench;
using namespace ruvo::setbench::testing;
namespace fs = std::filesystem;

namespace {

QByteArray statusAnswer(const QByteArray& word)
{
    ByteBuffer data(word.begin(), word.end());
    data.push_back(0);
    data.push_back(0);
    const ByteBuffer frame = protocol::buildFrame(protocol::fn::FlashStatus, 0, data);
    return QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
}

// A module's port 8004 on loopback: answers the erase request and each block
// with a status word until `answers` run out, and keeps every byte it got.
class ModuleStandIn : public QObject {
public:
    explicit ModuleStandIn(int answers)
        : answers_(answers)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            peer_ = server_.nextPendingConnection();
            connect(peer_, &QTcpSocket::readyRead, this, [this] { read(); });
            // Reads once more before raising the flag, so a test that has seen closedByClient can
            // compare `received` knowing the last bytes are in it.
            connect(peer_, &QTcpSocket::disconnected, this, [this] {
                read();
                closedByClient = true;
            });
        });
    }
    quint16 port() const { return server_.serverPort(); }

    QByteArray received;
    bool closedByClient = false;

private:
    // TCP keeps no request boundaries, so one read may bring half a block or several. consumed_
    // marks where the unanswered bytes begin in `received`, and the loop takes whole requests from
    // there, leaving a partial one for the next call.
    void read()
    {
        received += peer_->readAll();
        // Answer each whole request: 8 bytes for the erase, 78 for a block.
        while (true) {
            const qsizetype need = handled_ == 0 ? 8 : 78;
            if (received.size() - consumed_ < need)
                return;
            consumed_ += need;
            ++handled_;
            // handled_ is already raised here, so the value 1 means the erase request. Once the
            // answers run out, requests are still counted and kept but get no reply.
            if (answers_-- > 0)
                peer_->write(statusAnswer(handled_ == 1 ? "MemoryErased" : "BytesWritten"));
        }
    }

    QTcpServer server_;
    QTcpSocket* peer_ = nullptr;
    int answers_;
    qsizetype consumed_ = 0;
    int handled_ = 0;
};

// Each test gets its own folder and a shown page whose connection, boxes and file dialogs are
// replaced by recorders. Tests set toOpen or toSave before a click to choose what the dialog
// returns; an empty value stands for a cancelled dialog.
class LoadFilesPageTest : public ::testing::Test {
protected:
    LoadFilesPageTest()
    {
        // The process id and test name keep tests that run side by side apart. A folder left under
        // the same name is removed first, so checks that a file does not exist start from nothing.
        dir = fs::temp_directory_path()
            / ("loadfiles-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        page.setConnection(host.connection());
        page.setBoxFunction(host.boxFunction());
        page.setOpenFilesFunction([this](QWidget*, const QString&, const QString& filter) {
            filters.push_back(filter);
            return toOpen;
        });
        page.setSaveFileFunction([this](QWidget*, const QString&, const QString& filter) {
            filters.push_back(filter);
            return toSave;
        });
        page.show();
    }
    ~LoadFilesPageTest() override { fs::remove_all(dir); }

    QString makeFile(const std::string& name, std::size_t size)
    {
        const auto path = (dir / name).string();
        EXPECT_TRUE(writeFileBytes(path, ByteBuffer(size, 0x41)));
        return QString::fromStdString(path);
    }
    template <class T>
    T* control(const char* name)
    {
        T* c = page.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void click(const char* name) { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
    QStringList items()
    {
        QStringList out;
        for (int i = 0; i < control<QListWidget>("LBFiles")->count(); ++i)
            out << control<QListWidget>("LBFiles")->item(i)->text();
        return out;
    }
    // True when the five buttons are enabled and the list is showing. isVisible is false for a
    // child of a hidden window, so this needs the page to be shown.
    bool idle()
    {
        bool enabled = true;
        for (const char* b : { "BAddFile", "BRemoveFile", "BClearFilesList", "BLoadFiles", "WebFileB" })
            enabled = enabled && control<QPushButton>(b)->isEnabled();
        return enabled && control<QListWidget>("LBFiles")->isVisible();
    }

    // The main window's side of a real connection to `port` on loopback.
    void connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(socket.waitForConnected(2000));
        page.setConnection({
            [this] { return socket.state() == QAbstractSocket::ConnectedState; },
            [this](const QByteArray& b) { socket.write(b); },
            [this] { socket.disconnectFromHost(); }, // graceful: what was written still goes out
        });
        // The page is the context object of both connections. It is declared after the socket and
        // so destroyed first, which drops them before the socket's own destruction could call into
        // a dead page.
        QObject::connect(&socket, &QTcpSocket::readyRead, &page, [this] { page.uploadAnswer(socket.readAll()); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &page, [this] { page.connectionEnded(); });
    }

    fs::path dir;
    FakeHost host;
    QStringList toOpen;
    QString toSave;
    QStringList filters;
    QTcpSocket socket;
    LoadFilesPage page;
};

} // namespace

TEST_F(LoadFilesPageTest, AddRemoveAndClearShowTheListAndTheTotal)
{
    EXPECT_FALSE(control<QCheckBox>("CBFat24")->isVisible());
    EXPECT_FALSE(control<QPushButton>("BSaveInc")->isVisible());
    EXPECT_EQ(control<QLabel>("LTotalFilesLength")->text(), "0 Bytes");

    // gone.jpg is never created. The files on either side of it must still be added, in order,
    // with one box naming the missing file: 100 + 3000 + 29 = 3129.
    toOpen = { makeFile("index.html", 100), makeFile("a.gif", 3000), QString::fromStdString((dir / "gone.jpg").string()),
        makeFile("b.jar", 29) };
    click("BAddFile");
    EXPECT_EQ(filters.back(), LoadFilesPage::kOpenFilter);
    EXPECT_EQ(items(), (QStringList { "(100) index.html", "(3000) a.gif", "(29) b.jar" }));
    EXPECT_EQ(control<QLabel>("LTotalFilesLength")->text(), "3129 Bytes");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_NE(host.boxes[0].text.find("gone.jpg"), std::string::npos);

    // A cancelled dialog adds nothing.
    toOpen.clear();
    click("BAddFile");
    EXPECT_EQ(items().size(), 3);

    // clearSelection does not reset the list's current item, so removal must go by what is
    // selected.
    control<QListWidget>("LBFiles")->clearSelection();
    click("BRemoveFile");
    EXPECT_EQ(items().size(), 3) << "nothing selected, nothing removed";
    control<QListWidget>("LBFiles")->setCurrentRow(1);
    click("BRemoveFile");
    EXPECT_EQ(items(), (QStringList { "(100) index.html", "(29) b.jar" }));
    EXPECT_EQ(control<QLabel>("LTotalFilesLength")->text(), "129 Bytes");

    click("BClearFilesList");
    EXPECT_TRUE(items().isEmpty());
    EXPECT_EQ(control<QLabel>("LTotalFilesLength")->text(), "0 Bytes");
    // An empty list saves nothing: the dialog is not even opened.
    filters.clear();
    click("WebFileB");
    EXPECT_TRUE(filters.isEmpty());
}

TEST_F(LoadFilesPageTest, SaveWebUsesTheModuleTypesLayout)
{
    toOpen = { makeFile("index.html", 100) };
    click("BAddFile");
    // The same one-file list is saved for both types: 125 bytes for the first and 118 for the
    // second, so the type set last decides the layout at the time of saving.
    const std::pair<std::uint32_t, std::size_t> cases[] = { { 0x00080002, 125 }, { 0x00010002, 118 } };
    for (const auto& [type, size] : cases) {
        page.setModuleType(type);
        toSave = QString::fromStdString((dir / "site.WEB").string());
        click("WebFileB");
        EXPECT_EQ(filters.back(), LoadFilesPage::kWebFilter);
        // The name chosen is site.WEB, yet the file is site.WEB.web: the ending is compared with
        // case. A missing file counts as zero bytes and fails the comparison.
        EXPECT_EQ(readFileBytes((dir / "site.WEB.web").string()).value_or(ByteBuffer {}).size(), size);
    }
    // A cancelled dialog writes nothing.
    fs::remove(dir / "site.WEB.web");
    toSave.clear();
    click("WebFileB");
    EXPECT_FALSE(fs::exists(dir / "site.WEB.web"));
}

TEST_F(LoadFilesPageTest, SaveIncOnlyWhileThePageIsShown)
{
    toOpen = { makeFile("index.html", 100) };
    click("BAddFile");
    toSave = QString::fromStdString((dir / "image").string());
    page.hide();
    // The button is hidden on the page, so its handler is called directly. With the page hidden it
    // must write nothing, even though the list and the file name are both ready.
    page.BSaveIncClick();
    EXPECT_FALSE(fs::exists(dir / "image.inc"));
    page.show();
    page.BSaveIncClick();
    EXPECT_EQ(filters.back(), LoadFilesPage::kIncFilter);
    // The 118-byte image makes 59 two-byte words, each written as a line of 12 characters, 708
    // bytes in all.
    EXPECT_EQ(fs::file_size(dir / "image.inc"), 59u * 12u);
}

TEST_F(LoadFilesPageTest, LoadWithoutConnectionOrWithARefusedImage)
{
    toOpen = { makeFile("my page.html", 10) };
    click("BAddFile");
    click("BLoadFiles");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].caption, "Load files error");
    EXPECT_NE(host.boxes[0].text.find("space"), std::string::npos);
    EXPECT_TRUE(host.sent.empty()) << "nothing erased";
    EXPECT_TRUE(idle());

    // Emptying the list takes away the file name with the space, so the closed connection is the
    // one reason left for the second refusal.
    click("BClearFilesList");
    host.open = false;
    click("BLoadFiles");
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1].text, "Socket not active !");
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(idle());
}

TEST_F(LoadFilesPageTest, LoadingStateEndsWithTheConnection)
{
    toOpen = { makeFile("a.gif", 3000) };
    click("BAddFile");
    click("BLoadFiles");
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_FALSE(idle());
    EXPECT_FALSE(control<QListWidget>("LBFiles")->isVisible());
    EXPECT_TRUE(control<QLabel>("LLoading")->isVisible());
    EXPECT_TRUE(control<QProgressBar>("PBLoadingFiles")->isVisible());
    // The image is 3013 bytes: 3000 of content, 11 for the a.gif entry and 2 for the end mark. The
    // erase answer sends the first 64-byte block, and 6400 / 3013 gives 2 percent.
    page.uploadAnswer(statusAnswer("MemoryErased"));
    EXPECT_EQ(control<QProgressBar>("PBLoadingFiles")->value(), 2);

    QSignalSpy ended(&page, &LoadFilesPage::loadEnded);
    // A lost connection ends the load quietly: the controls return, loadEnded is emitted once and
    // the image is dropped, but no box is shown.
    page.connectionEnded();
    EXPECT_TRUE(idle());
    EXPECT_EQ(ended.size(), 1);
    EXPECT_TRUE(page.model().webImage().empty());
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(LoadFilesPageTest, AWholeLoadOverLoopbackReachesTheModuleBeforeTheClose)
{
    toOpen = { makeFile("a.gif", 3000), makeFile("index.html", 100) };
    click("BAddFile");
    // Built before the load because the page empties its own image when the load ends. It is the
    // reference for the bytes compared below.
    ByteBuffer image;
    ASSERT_TRUE(buildWebImage(page.model().files(), WebLayout::Standard, image).ok);
    ASSERT_EQ(image.size(), 3129u);

    // The load needs at most 50 answers, one for the erase and one for each of 49 blocks, so 1000
    // never run out.
    ModuleStandIn module(1000);
    connectTo(module.port());
    QSignalSpy ended(&page, &LoadFilesPage::loadEnded);
    click("BLoadFiles");
    // The click writes just the erase request; the answers come through the event loop that this
    // wait runs, so loadEnded cannot fire before the wait begins.
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_TRUE(idle());
    EXPECT_EQ(control<QProgressBar>("PBLoadingFiles")->value(), 100);
    EXPECT_TRUE(host.boxes.empty());

    // Every block, the last one included, arrived before the connection closed.
    QTRY_VERIFY_WITH_TIMEOUT(module.closedByClient, 3000);
    // 3129 bytes fill 48 blocks of 64 and leave 57 for the 49th, which still travels as a full
    // 78-byte frame. The size is asserted first because std::equal below is given no end for the
    // received bytes.
    ASSERT_EQ(module.received.size(), 8 + 49 * 78);
    ByteBuffer expected = eraseRequest();
    for (std::size_t k = 0; k < 49; ++k) {
        const auto block = blockFrame(image, k);
        expected.insert(expected.end(), block.begin(), block.end());
    }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<const std::uint8_t*>(module.received.constData())));
}

TEST_F(LoadFilesPageTest, AModuleThatStopsAnsweringEndsTheLoadAfterTheTimeOut)
{
    toOpen = { makeFile("a.gif", 3000) };
    click("BAddFile");
    ModuleStandIn module(3); // the erase and two blocks, then silence
    connectTo(module.port());
    // Must be short of the 5000 ms wait below, and is set before the click that starts the load.
    page.setAnswerTimeout(300);
    QSignalSpy ended(&page, &LoadFilesPage::loadEnded);
    click("BLoadFiles");
    ASSERT_TRUE(ended.wait(5000));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Load web error : the module stopped answering.");
    EXPECT_EQ(host.boxes[0].caption, "Error");
    EXPECT_TRUE(idle());
    // Progress moves when a block is sent, not when it is answered. The answer to block two
    // releases block three, and 3 * 6400 / 3013 gives 6, where the bar stays. The module therefore
    // holds three blocks though it answered two.
    EXPECT_EQ(control<QProgressBar>("PBLoadingFiles")->value(), 6);
    QTRY_VERIFY_WITH_TIMEOUT(module.closedByClient, 3000);
    EXPECT_EQ(module.received.size(), 8 + 3 * 78);
}
