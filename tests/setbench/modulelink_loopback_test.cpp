// Setbench's module link against the virtual module program on 127.0.0.1 with
// shifted ports (no root, nothing leaves loopback): what the window tests see
// only through the status bar. A quiet main-port connection is checked with a
// read whose answer is never handed on; a module that stops answering it is
// given up as a failure; bytes of another port go on uncut and are never checked;
// a refused connect ends before any connection.
#include "moduleprocess.h"
#include "protocol/requests.h"
#include "setbench/modulelink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>

using namespace ruvo;
using namespace ruvo::setbench;
using ruvo::vmod::test::ModuleProcess;
using ruvo::vmod::test::startOnFreePorts;

namespace {

constexpr std::array<std::uint8_t, 4> kLoopback { 127, 0, 0, 1 };

QByteArray bytesOf(const ByteBuffer& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

class LinkAgainstModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        module = startOnFreePorts(offset, {}, &why);
        ASSERT_TRUE(module) << "no free set of ports: " << why;
        link = std::make_unique<ModuleLink>(times(), offset);
    }

    // Short bounds, so that a quiet connection is checked within the test.
    static LinkTimes times()
    {
        LinkTimes t;
        t.connectTimeoutMs = 3000;
        t.answerTimeoutMs = 3000;
        t.idleCheckMs = 200;
        t.idleAnswerMs = 500;
        return t;
    }

    void connectTo(quint16 port)
    {
        QSignalSpy connected(link.get(), &ModuleLink::connected);
        ASSERT_TRUE(link->connectTo(kLoopback, port));
        ASSERT_TRUE(connected.wait(3000));
        ASSERT_TRUE(link->isConnected());
    }

    int offset = 0;
    std::unique_ptr<ModuleProcess> module;
    std::unique_ptr<ModuleLink> link;
};

TEST_F(LinkAgainstModule, AQuietMainPortIsCheckedAndTheAnswerIsNotHandedOn)
{
    connectTo(kPortOfEntry[MainPort]);
    QSignalSpy frames(link.get(), &ModuleLink::frameArrived);
    QSignalSpy checks(link.get(), &ModuleLink::idleChecked);
    QSignalSpy ended(link.get(), &ModuleLink::disconnected);

    // A request's answer is one frame, handed on.
    link->send(bytesOf(protocol::readActualSettingsRequest()));
    ASSERT_TRUE(frames.wait(3000));
    const int answers = int(frames.count());

    // Then quiet: the checks go out again and again, their answers come and
    // stay unseen, and the connection lives on.
    QElapsedTimer clock;
    clock.start();
    while (checks.count() < 3 && clock.elapsed() < 5000)
        checks.wait(500);
    EXPECT_GE(checks.count(), 3);
    QTest::qWait(300);
    EXPECT_EQ(frames.count(), answers);
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(link->isConnected());
}

TEST_F(LinkAgainstModule, AStoppedModuleFailsTheCheckAndTheConnectionEndsAsAFailure)
{
    connectTo(kPortOfEntry[MainPort]);
    QSignalSpy checks(link.get(), &ModuleLink::idleChecked);
    QSignalSpy ended(link.get(), &ModuleLink::disconnected);
    ::kill(module->pid(), SIGSTOP);
    // Its network stack still takes the bytes: only the missing answer tells.
    EXPECT_TRUE(ended.wait(3000));
    ::kill(module->pid(), SIGCONT);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_TRUE(ended.front().front().toBool()) << "a failure, not a close";
    EXPECT_EQ(checks.count(), 1);
    EXPECT_FALSE(link->isConnected());
}

TEST_F(LinkAgainstModule, AnotherChosenPortGetsTheBytesUncutAndNoCheck)
{
    link->setMainPortChosen(false);
    connectTo(kPortOfEntry[MainPort]);
    QSignalSpy frames(link.get(), &ModuleLink::frameArrived);
    QSignalSpy bytes(link.get(), &ModuleLink::bytesArrived);
    QSignalSpy checks(link.get(), &ModuleLink::idleChecked);
    const QByteArray request = bytesOf(protocol::readActualSettingsRequest());
    link->send(request);
    ASSERT_TRUE(bytes.wait(3000));
    QTest::qWait(700); // past the idle bound and the answer bound
    EXPECT_TRUE(frames.isEmpty());
    EXPECT_TRUE(checks.isEmpty());
    EXPECT_TRUE(link->isConnected());
    EXPECT_EQ(link->port(), kPortOfEntry[MainPort]);
}

TEST_F(LinkAgainstModule, ARefusedConnectEndsBeforeAnyConnection)
{
    QSignalSpy errors(link.get(), &ModuleLink::errorOccurred);
    QSignalSpy failed(link.get(), &ModuleLink::connectFailed);
    QSignalSpy ended(link.get(), &ModuleLink::disconnected);
    // Nothing listens on the discovery port over TCP.
    ASSERT_TRUE(link->connectTo(kLoopback, kDiscoveryPort));
    ASSERT_TRUE(failed.wait(3000));
    EXPECT_EQ(errors.count(), 1);
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(link->isIdle());
    // Idle again: the next connect starts.
    connectTo(kPortOfEntry[SerialPort]);
    EXPECT_FALSE(link->connectTo(kLoopback, kPortOfEntry[MainPort]));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
