// Setbench's connection as a person meets it when a module goes quiet: a
// module that never answers shows no value of the module before it, and a
// module whose process is stopped while connected is noticed within the bound
// of ten seconds; the connection keeps TCP keep-alive on. One lab for the
// suite; the module that is stopped runs in a process of its own.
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
#include <string>

using namespace ruvo;
using namespace ruvo::setbench;
using namespace ruvo::setbench::testing;

namespace {

const QString kDb = QStringLiteral("192.168.16.100");
const QString kSilent = QStringLiteral("192.168.16.101");
const QString kStoppable = QStringLiteral("192.168.16.120");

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
    EXPECT_LE(socketOption(d, IPPROTO_TCP, TCP_KEEPIDLE) + 3 * socketOption(d, IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(socketOption(d, IPPROTO_TCP, TCP_USER_TIMEOUT), 10000);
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

} // namespace
