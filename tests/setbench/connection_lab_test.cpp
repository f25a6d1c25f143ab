// Setbench's connection as a person meets it when a module goes quiet: a
// module that never answers shows no value of the module before it, a module
// whose process is stopped while connected is noticed within the bound of ten
// seconds, and so is a dead module on a connection nobody uses; the connection
// keeps TCP keep-alive on. One lab for the suite; the module that is stopped
// runs in a process of its own.
#include "../common/qtprint.h"
#include "setbench/i2cpage/i2cpage.h"
#include "windowdriver.h"
#include "windowlab.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>

#include <fstream>
#include <functional>
#include <string>

using namespace ruvo;
using namespace ruvo::setbench;
using namespace ruvo::setbench::testing;

namespace {

const QString kDb = QStringLiteral("192.168.16.100");
const QString kSilent = QStringLiteral("192.168.16.101");
const QString kStoppable = QStringLiteral("192.168.16.120");
// The computer's address in the lab, where the module's packets go.
const std::string kComputer = "192.168.16.5/32";

class SilentModuleLab : public WindowLab {
protected:
    static void SetUpTestSuite()
    {
        startLab({ "--ip", kDb.toStdString(), "--type", "db", "--fw", "3.4", "--hw", "1.2", "--name", "Bench DB",
            "--i2c", "0x50:name=Sensor", "--ip", kSilent.toStdString(), "--type", "db", "--fault", "silent" });
    }
};

// A lab of its own: the module process this suite stops serves no other test.
class StoppedModuleLab : public WindowLab {
protected:
    static void SetUpTestSuite()
    {
        startLab({ "--ip", kStoppable.toStdString(), "--type", "box" });
        if (!ready_)
            return;
        std::ifstream pids(lab_->dir() + "/pids");
        std::string line;
        ready_ = std::getline(pids, line) && (stoppable_ = std::stoi(line)) > 0;
    }

    // The option values of the window's connection.
    static int socketOption(WindowDriver& d, int level, int name)
    {
        auto* socket = d.window->findChild<QTcpSocket*>();
        int value = -1;
        socklen_t length = sizeof value;
        if (!socket || ::getsockopt(static_cast<int>(socket->socketDescriptor()), level, name, &value, &length) != 0)
            return -1;
        return value;
    }

    static inline int stoppable_ = -1;
};

TEST_F(SilentModuleLab, ASilentModuleShowsNoValueOfTheModuleBefore)
{
    WindowDriver d;
    d.window->setAnswerTimeout(2000);
    openMain(d, kDb);
    d.window->i2cPage()->ScanI2CBClick();
    auto* devices = d.get<QListWidget>("I2CDeviceListB");
    ASSERT_TRUE(QTest::qWaitFor([&] { return devices->count() == 1; }, 3000));
    ASSERT_EQ(d.text("IP3_Edit"), "100");
    ASSERT_TRUE(d.close());

    ASSERT_TRUE(d.open(kSilent, MainPort));
    ASSERT_EQ(d.window->statusText(), "Connected");
    for (const char* emptied : { "IP0_Edit", "IP3_Edit", "SubM0_Edit", "MAC0_Edit", "MAC5_Edit", "NameMod_Edit",
             "LVersion", "LAD_0Value", "LAD_4Value", "SupplyVoltL2", "WarningL2", "NbI2CDeviceLabel" })
        EXPECT_EQ(d.text(emptied), "") << emptied;
    EXPECT_EQ(d.get<QSpinBox>("TimeEdit")->text(), "");
    EXPECT_EQ(d.get<QComboBox>("BaudCB")->currentText(), "");
    EXPECT_EQ(devices->count(), 0);
    EXPECT_TRUE(d.get<QPlainTextEdit>("MI2CRXData")->toPlainText().isEmpty());
    // The model is not known yet: neither the DB nor the BOX group.
    EXPECT_FALSE(d.visible("Ruvo_GB"));
    EXPECT_FALSE(d.visible("RuvoBOX_GB"));
    // An empty time-out or baud rate field sends nothing.
    const std::size_t sent = d.sent.size();
    d.click("ChangeTimeB");
    d.click("ChangeBaudB");
    EXPECT_EQ(d.sent.size(), sent);

    // The settings request it got at once is never answered: the connection ends.
    QSignalSpy settled(d.window.get(), &TFormMain::connectionSettled);
    ASSERT_TRUE(settled.wait(2000 + 3000));
    EXPECT_EQ(d.window->statusText(), "Error of connection");
    EXPECT_TRUE(d.enabled("BOpen"));
    EXPECT_FALSE(d.enabled("BClose"));
    EXPECT_TRUE(d.visible("GBInit"));
}

TEST_F(StoppedModuleLab, AStoppedModuleIsNoticedWithinTheBoundOnEveryPort)
{
    WindowDriver d;
    // Keep-alive is on for every port: the UART port has no answers to wait for.
    ASSERT_TRUE(d.open(kStoppable, SerialPort));
    ASSERT_EQ(d.window->statusText(), "Connected");
    EXPECT_EQ(socketOption(d, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_LE(socketOption(d, IPPROTO_TCP, TCP_KEEPIDLE) + 3 * socketOption(d, IPPROTO_TCP, TCP_KEEPINTVL), 8);
    EXPECT_EQ(socketOption(d, IPPROTO_TCP, TCP_USER_TIMEOUT), 8000);
    ASSERT_TRUE(d.close());

    openMain(d, kStoppable);
    ASSERT_EQ(::kill(stoppable_, SIGSTOP), 0);
    QElapsedTimer waited;
    waited.start();
    d.click("ReadSetB");
    const bool noticed = QTest::qWaitFor([&] { return d.window->statusText() == "Error of connection"; }, 15000);
    const qint64 ms = waited.elapsed();
    ::kill(stoppable_, SIGCONT);
    ASSERT_TRUE(noticed) << d.window->statusText().toStdString();
    EXPECT_LT(ms, 10000 + 3000);
    EXPECT_TRUE(d.enabled("BOpen"));
    EXPECT_TRUE(d.action("MenuOpen")->isEnabled());
    EXPECT_FALSE(d.enabled("BClose"));
    EXPECT_TRUE(d.visible("GBInit"));
    EXPECT_FALSE(d.window->isConnected());
}

// Nobody asks anything: within ten seconds the quiet main port's own checks
// notice a module whose packets no longer come back (a lost link) and one whose
// process stopped (its network stack still answers keep-alive), keep-alive
// notices the lost link on the UART port, and each says "Error of connection".
// The checks' answers leave the field a person is editing as it is.
TEST_F(StoppedModuleLab, AnIdleConnectionNoticesADeadModuleWithinTenSeconds)
{
    const auto dropPackets = [] { return lab_->runInMod({ "ip", "route", "add", "blackhole", kComputer }).exitCode == 0; };
    const auto passPackets = [] { lab_->runInMod({ "ip", "route", "del", "blackhole", kComputer }); };
    struct Case {
        const char* what;
        int entry;
        std::function<bool()> kill;
        std::function<void()> revive;
    };
    const Case cases[] = {
        { "packets dropped", MainPort, dropPackets, passPackets },
        { "module stopped", MainPort, [] { return ::kill(stoppable_, SIGSTOP) == 0; }, [] { ::kill(stoppable_, SIGCONT); } },
        { "packets dropped, UART port", SerialPort, dropPackets, passPackets },
    };
    bool edited = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowDriver d;
        QSignalSpy checks(d.window.get(), &TFormMain::idleChecked);
        if (c.entry == MainPort)
            openMain(d, kStoppable);
        else
            ASSERT_TRUE(d.open(kStoppable, c.entry));
        if (!edited) {
            edited = true;
            auto* name = d.get<QLineEdit>("NameMod_Edit");
            name->setText(QStringLiteral("Hall 3 pu"));
            name->setSelection(2, 4);
            QSignalSpy shown(d.window.get(), &TFormMain::answerShown);
            // A second check goes out only once the first one's answer came.
            while (checks.count() < 2)
                ASSERT_TRUE(checks.wait(4000));
            EXPECT_EQ(shown.count(), 0);
            EXPECT_EQ(name->text(), "Hall 3 pu");
            EXPECT_EQ(name->selectedText(), "ll 3");
            EXPECT_EQ(d.window->statusText(), "Connected");
        }
        ASSERT_TRUE(c.kill());
        QElapsedTimer waited;
        waited.start();
        const bool noticed = QTest::qWaitFor([&] { return d.window->statusText() == "Error of connection"; }, 15000);
        const qint64 ms = waited.elapsed();
        c.revive();
        ASSERT_TRUE(noticed) << d.window->statusText().toStdString();
        EXPECT_LT(ms, 10000);
        EXPECT_EQ(checks.count() > 0, c.entry == MainPort) << "the checks go out on the main port alone";
        EXPECT_TRUE(d.enabled("BOpen"));
        EXPECT_TRUE(d.action("MenuOpen")->isEnabled());
        EXPECT_FALSE(d.enabled("BClose"));
        EXPECT_FALSE(d.window->isConnected());
    }
}

} // namespace
