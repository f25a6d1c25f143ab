// The presence check on loopback: a listening port and a refused port both
// prove a host, with the TCP connection forced (no ICMP echo socket) and in the
// usual order; the prober and the blocking testPing give the same verdicts.
#include "discovery/socketfd.h"
#include "presencesupport.h"
#include "testsupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>

using namespace ruvo;
using namespace ruvo::discovery;
using namespace ruvo::discovery::testing;

namespace {

// A port on 127.0.0.1 with a listener, and one that nobody listens on.
struct LoopbackPorts {
    SocketFd listener {::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    int listening = 0;
    int refused = 0;

    bool open()
    {
        listening = bound(listener);
        SocketFd closed(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        refused = bound(closed); // bound, never listened on: a connection is refused
        return listening > 0 && refused > 0 && ::listen(listener.get(), 8) == 0;
    }
    static int bound(const SocketFd& fd)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 0;
        return ntohs(address.sin_port);
    }
};

PresenceSettings settingsFor(PingSocket echo, int port)
{
    PresenceSettings s;
    s.echo = echo;
    s.tcpPort = port;
    return s;
}

} // namespace

TEST(PresenceRule, AConnectionMadeOrRefusedMeansAHostIsThere)
{
    const struct {
        int error;
        bool present;
    } cases[] = {{0, true}, {ECONNREFUSED, true}, {ETIMEDOUT, false}, {EHOSTUNREACH, false}, {ENETUNREACH, false},
        {EACCES, false}};
    for (const auto& c : cases)
        EXPECT_EQ(connectResultMeansPresent(c.error), c.present) << c.error;
}

TEST(PresenceRule, TheLogLineNamesTheCheckItsBoundAndForTcpWhyNoEchoIsSent)
{
    PresenceSettings s;
    s.tcpPort = 28010;
    EXPECT_EQ(presenceMethodText(PresenceMethod::EchoDatagram, s), "ICMP echo (datagram socket), up to 1000 ms");
    EXPECT_EQ(presenceMethodText(PresenceMethod::EchoRaw, s), "ICMP echo (raw socket), up to 1000 ms");
    const std::string tcp = presenceMethodText(PresenceMethod::TcpConnect, s);
    EXPECT_EQ(tcp.rfind("TCP connection to port 28010, up to 2000 ms", 0), 0u) << tcp;
    EXPECT_NE(tcp.find("net.ipv4.ping_group_range"), std::string::npos) << tcp;
    EXPECT_NE(tcp.find("CAP_NET_RAW"), std::string::npos) << tcp;
    EXPECT_EQ(tcp.find("dll"), std::string::npos);
}

TEST(PresenceProber, LoopbackHostsArePresentWhetherThePortListensOrRefuses)
{
    LoopbackPorts ports;
    ASSERT_TRUE(ports.open());
    const struct {
        const char* name;
        PingSocket echo;
        int port;
        const char* ip;
        bool present;
    } cases[] = {
        {"listening port, no echo socket", PingSocket::NoEcho, ports.listening, "127.0.0.1", true},
        {"refused port, no echo socket", PingSocket::NoEcho, ports.refused, "127.0.0.1", true},
        // An echo where this process may send one, the TCP connection otherwise: present either way.
        {"the usual order", PingSocket::Auto, ports.refused, "127.0.0.1", true},
        {"not a dotted address", PingSocket::NoEcho, ports.listening, "module.example", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeRun run = probeOnce(c.ip, settingsFor(c.echo, c.port));
        ASSERT_TRUE(run.present.has_value());
        EXPECT_EQ(*run.present, c.present);
        EXPECT_FALSE(run.answeredInsideTheCall);
        EXPECT_LT(run.elapsedMs, 1000);
    }
}

TEST(PresenceProber, ANewProbeDropsTheOneUnderWay)
{
    LoopbackPorts ports;
    ASSERT_TRUE(ports.open());
    coreApplication();
    PresenceProber prober;
    prober.setLogFunction({});
    prober.setSettings(settingsFor(PingSocket::NoEcho, ports.refused));
    std::vector<bool> verdicts;
    QObject::connect(&prober, &PresenceProber::finished, [&](bool present) { verdicts.push_back(present); });
    prober.probe("127.0.0.1");
    prober.probe("module.example");
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(verdicts, std::vector<bool> {false});
    EXPECT_FALSE(prober.busy());
}

TEST(PresenceProber, TheLogNamesTheCheckAtMostOncePerProcess)
{
    LoopbackPorts ports;
    ASSERT_TRUE(ports.open());
    coreApplication();
    std::vector<std::string> lines;
    for (int i = 0; i < 3; ++i) {
        PresenceProber prober;
        prober.setSettings(settingsFor(PingSocket::NoEcho, ports.listening));
        prober.setLogFunction([&](const std::string& line) { lines.push_back(line); });
        bool done = false;
        QObject::connect(&prober, &PresenceProber::finished, [&](bool) { done = true; });
        prober.probe("127.0.0.1");
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    // Run alone (as ctest runs each test) this process had not checked before.
    ASSERT_LE(lines.size(), 1u);
    for (const auto& line : lines)
        EXPECT_EQ(line.rfind("Presence check: TCP connection to port " + std::to_string(ports.listening), 0), 0u)
            << line;
}

TEST(TestPing, WithoutAnEchoSocketTheConnectionDecides)
{
    LoopbackPorts ports;
    ASSERT_TRUE(ports.open());
    const struct {
        int port;
        const char* trace;
    } cases[] = {
        {ports.listening, "Connected to TCP port "},
        {ports.refused, "TCP port "},
    };
    for (const auto& c : cases) {
        VRKCScanVarnokDevice scanner(500);
        scanner.setPingSocket(PingSocket::NoEcho);
        scanner.setPresencePort(c.port);
        ReportRecorder rec;
        scanner.setReportSink(rec.sink());
        EXPECT_TRUE(scanner.testPing("127.0.0.1")) << c.port;
        const auto traces = rec.traces();
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_EQ(traces[0].rfind(c.trace + std::to_string(c.port), 0), 0u) << traces[0];
        // The only other report is the once-per-process line naming the check, in the log alone.
        for (const Report& r : rec.reports)
            if (r.level != 0) {
                EXPECT_EQ(r.message.rfind("Presence check: TCP connection", 0), 0u);
                EXPECT_EQ(r.outputs, 1);
            }
    }
}
