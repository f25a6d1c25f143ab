// The presence check on loopback: a listening port and a refused port both
// prove a host, with the TCP connection forced (no ICMP echo socket) and in the
// usual order, and a port where nothing answers is absent at the time-out; the
// prober and the blocking testPing give the same verdicts.
#include "discovery/echohelperclient.h"
#include "discovery/echohelperprotocol.h"
#include "discovery/socketfd.h"
#include "presencesupport.h"
#include "testsupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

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

// A port on 127.0.0.1 where nothing answers a connection: its listener's queue
// (room for one) is full with a connection nobody accepts, so the kernel drops
// every further request unanswered, neither made nor refused, and sends the
// next one only after a second.
struct SilentPort {
    SocketFd listener {::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    SocketFd queued {::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    int port = 0;

    bool open()
    {
        port = LoopbackPorts::bound(listener);
        if (port <= 0 || ::listen(listener.get(), 0) != 0 || !queued.valid())
            return false;
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        return ::connect(queued.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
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
    EXPECT_EQ(presenceMethodText(PresenceMethod::EchoHelper, s),
        "ICMP echo (raw socket of the echo helper ruvo-echo), up to 1000 ms");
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

TEST(PresenceCheck, NothingAnsweringBeforeTheTimeOutIsAbsent)
{
    SilentPort silent;
    ASSERT_TRUE(silent.open());
    PresenceSettings settings = settingsFor(PingSocket::NoEcho, silent.port);
    settings.tcpTimeoutMs = 200; // well before the kernel sends its request again
    const struct {
        const char* name;
        std::function<std::optional<bool>()> check;
    } forms[] = {
        {"the prober on the event loop", [&] { return probeOnce("127.0.0.1", settings).present; }},
        {"the blocking check",
            [&]() -> std::optional<bool> {
                in_addr loopback {};
                loopback.s_addr = htonl(INADDR_LOOPBACK);
                PresenceCheck check = PresenceCheck::begin(loopback, settings);
                if (check.verdict())
                    return std::nullopt; // decided before the time-out: the port was not silent
                const bool present = check.waitFor();
                EXPECT_EQ(check.connectError(), ETIMEDOUT);
                return present;
            }},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const std::optional<bool> present = form.check();
        ASSERT_TRUE(present.has_value());
        EXPECT_FALSE(*present);
    }
}

// A probe decided inside probe() (a text that is no address) reports on a later
// turn of the loop; whatever replaces it before that turn takes its place, so
// the caller gets one answer for the one probe it still has.
TEST(PresenceProber, AVerdictDecidedAtOnceIsDroppedWhenReplacedBeforeItIsDelivered)
{
    LoopbackPorts ports;
    ASSERT_TRUE(ports.open());
    coreApplication();
    const struct {
        const char* name;
        std::function<void(PresenceProber&)> replace;
        std::vector<bool> verdicts;
    } cases[] = {
        {"a probe of a listening port", [](PresenceProber& p) { p.probe("127.0.0.1"); }, {true}},
        {"a probe decided at once too", [](PresenceProber& p) { p.probe("module.example"); }, {false}},
        {"a cancel", [](PresenceProber& p) { p.cancel(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PresenceProber prober;
        prober.setLogFunction({});
        prober.setSettings(settingsFor(PingSocket::NoEcho, ports.listening));
        std::vector<bool> verdicts;
        QObject::connect(&prober, &PresenceProber::finished, [&](bool present) { verdicts.push_back(present); });
        prober.probe("not.an.address");
        c.replace(prober);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        EXPECT_EQ(verdicts, c.verdicts);
        EXPECT_FALSE(prober.busy());
    }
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

// The echo helper opens a raw socket: it needs root here (CI is root).
#define SKIP_WITHOUT_ROOT()                                                                                            \
    if (::geteuid() != 0)                                                                                              \
    GTEST_SKIP() << "the echo helper needs CAP_NET_RAW"

TEST(EchoHelper, ThePresenceCheckThroughTheHelperFindsLoopback)
{
    SKIP_WITHOUT_ROOT();
    LoopbackPorts ports;
    ASSERT_TRUE(ports.open());
    const ProbeRun run = probeOnce("127.0.0.1", settingsFor(PingSocket::HelperOnly, ports.refused));
    ASSERT_TRUE(run.present.has_value());
    EXPECT_TRUE(*run.present);
    EXPECT_LT(run.elapsedMs, 1000);

    VRKCScanVarnokDevice scanner(500);
    scanner.setPingSocket(PingSocket::HelperOnly);
    ReportRecorder rec;
    scanner.setReportSink(rec.sink());
    EXPECT_TRUE(scanner.testPing("127.0.0.3"));
    const auto traces = rec.traces();
    ASSERT_EQ(traces.size(), 6u);
    EXPECT_EQ(traces[3], "\t Received from 127.0.0.3");
    EXPECT_EQ(traces[4], "\t Status = 0");
}

namespace {

namespace helperwire = ruvo::discovery::echohelper;

// The helper started by hand on a socket of the test's own.
struct HelperRun {
    SocketFd control;
    pid_t pid = -1;

    bool start()
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return false;
        control = SocketFd(pair[0]);
        const std::string path = EchoHelperClient::helperPath();
        pid = ::fork();
        if (pid == 0) {
            ::dup2(pair[1], 0);
            ::execl(path.c_str(), "ruvo-echo", nullptr);
            ::_exit(127);
        }
        ::close(pair[1]);
        helperwire::Hello hello;
        hello.magic = 0;
        return pid > 0 && ::recv(control.get(), &hello, sizeof hello, 0) == sizeof hello
            && hello.magic == helperwire::kMagic && hello.error == 0;
    }
    // Sends `bytes` with a fresh answer socket; the test's end of it.
    SocketFd ask(const void* bytes, std::size_t size)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return {};
        SocketFd mine(pair[0]);
        SocketFd theirs(pair[1]);
        return EchoHelperClient::sendWithSocket(control.get(), bytes, size, theirs.get()) ? std::move(mine) : SocketFd();
    }
    int end()
    {
        control.close();
        int status = -1;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// What came back on an answer socket within 2 s: the answer, or nothing when it closed without one.
std::optional<helperwire::Answer> answerOn(const SocketFd& fd)
{
    pollfd watch {fd.get(), POLLIN, 0};
    if (::poll(&watch, 1, 2000) != 1)
        return std::nullopt;
    helperwire::Answer a;
    if (::recv(fd.get(), &a, sizeof a, 0) != sizeof a)
        return std::nullopt;
    return a;
}

helperwire::Request requestTo(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    helperwire::Request r;
    r.destination[0] = a;
    r.destination[1] = b;
    r.destination[2] = c;
    r.destination[3] = d;
    r.timeoutMs = 1000;
    return r;
}

} // namespace

TEST(EchoHelper, RefusesWhatIsNoRequestForAModuleAndGoesOn)
{
    SKIP_WITHOUT_ROOT();
    HelperRun helper;
    ASSERT_TRUE(helper.start());

    const char junk[] = "not a request";
    const auto closed = helper.ask(junk, sizeof junk);
    ASSERT_TRUE(closed.valid());
    EXPECT_FALSE(answerOn(closed)) << "a message of another size is closed without an answer";

    helperwire::Request wrongMagic = requestTo(127, 0, 0, 1);
    wrongMagic.magic = 7;
    EXPECT_FALSE(answerOn(helper.ask(&wrongMagic, sizeof wrongMagic)));

    for (const auto& r : {requestTo(224, 0, 0, 1), requestTo(255, 255, 255, 255), requestTo(0, 0, 0, 0)}) {
        const auto a = answerOn(helper.ask(&r, sizeof r));
        ASSERT_TRUE(a) << int(r.destination[0]);
        EXPECT_EQ(a->sendError, EINVAL) << int(r.destination[0]);
    }

    // Still there: loopback answers, with its round trip.
    const auto r = requestTo(127, 0, 0, 1);
    const auto a = answerOn(helper.ask(&r, sizeof r));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->sendError, 0);
    EXPECT_EQ(a->status, 0);
    EXPECT_EQ(std::vector<int>(a->from, a->from + 4), (std::vector<int> {127, 0, 0, 1}));
    EXPECT_LT(a->roundTripMs, 1000u);

    EXPECT_EQ(helper.end(), 0) << "the helper ends when its program closes the socket";
}

TEST(EchoHelper, RunByHandItSaysWhatItIsAndEnds)
{
    SKIP_WITHOUT_ROOT();
    const std::string command = EchoHelperClient::helperPath() + " </dev/null 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[256] {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    const int status = ::pclose(out);
    ASSERT_TRUE(read);
    EXPECT_NE(std::string(line).find("not run by hand"), std::string::npos) << line;
    EXPECT_EQ(WEXITSTATUS(status), 2);
}
