// The scanner over real sockets, inside the lab's computer namespace, against
// virtual modules: two interfaces, late and reshaped answers, ping, the address
// change and the I2C scan.
#include "discovery/icmpecho.h"
#include "discovery/requests.h"
#include "discoverylab.h"
#include "presencesupport.h"
#include "testsupport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <sys/socket.h>
#include <chrono>
#include <thread>

using namespace ruvo;
using namespace ruvo::discovery;
using namespace ruvo::discovery::testing;

namespace {

class ScannerLab : public DiscoveryLab {
protected:
    // A module's default MAC address is 02-52 followed by its address bytes.
    static std::vector<std::string> macsOf(const VRKCScanVarnokDevice::DeviceList& list, bool sorted = false)
    {
        std::vector<std::string> out;
        for (const auto& d : list)
            out.push_back(d->macAddress);
        if (sorted)
            std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace

TEST_F(ScannerLab, EachInterfaceGetsItsDatagramAndItsWait)
{
    ASSERT_TRUE(startModules({ "--ip", "192.168.16.100", "--ip", "10.16.0.100" }));
    ASSERT_TRUE(enterComputer());
    VRKCScanVarnokDevice scanner(500);
    ReportRecorder rec;
    std::vector<std::size_t> listedAtEachSend;
    scanner.setReportSink([&](const Report& r) {
        rec.reports.push_back(r);
        if (r.message == "Sending a datagram...")
            listedAtEachSend.push_back(scanner.deviceList().size());
    });

    ASSERT_TRUE(scanner.scanVarnokDevice());
    // Interfaces in the system's order: pc0's module is read in pc0's wait,
    // before pc1's datagram goes out.
    EXPECT_EQ(macsOf(scanner.deviceList()), (std::vector<std::string> { "02-52-C0-A8-10-64", "02-52-0A-10-00-64" }));
    EXPECT_EQ(listedAtEachSend, (std::vector<std::size_t> { 0, 1 }));

    const auto messages = rec.messages();
    const auto firstSend = std::find(messages.begin(), messages.end(), "Sending a datagram...");
    const std::vector<std::string> traces(messages.begin(), firstSend);
    EXPECT_EQ(traces,
        (std::vector<std::string> { "ForwardDest = 127.0.0.1", "ForwardDest = 192.168.16.5", "ForwardDest = 10.16.0.5" }));
    for (const auto& r : rec.reports)
        EXPECT_NE(r.level, -1) << r.message;

    const auto& d = *scanner.deviceList()[0];
    EXPECT_EQ(d.macAddress, "02-52-C0-A8-10-64");
    EXPECT_EQ(d.typeText, "1.2");
    EXPECT_EQ(d.fwVersionText, "2.10");
    EXPECT_EQ(d.hwVersionText, "1.0");
    EXPECT_EQ(d.name.substr(0, 8), "RUVO-100");
}

TEST_F(ScannerLab, OneInterfaceExchangeLeavesThroughThatInterface)
{
    // No default route in the computer namespace: the limited broadcast still
    // leaves through the interface of the address it is sent from.
    ASSERT_TRUE(startModules({ "--ip", "192.168.16.100", "--ip", "10.16.0.100" }));
    ASSERT_TRUE(enterComputer());
    struct Case {
        std::array<std::uint8_t, 4> local;
        std::string listed;
    };
    const Case cases[] = {
        { { 10, 16, 0, 5 }, "02-52-0A-10-00-64" },
        { { 192, 168, 16, 5 }, "02-52-C0-A8-10-64" },
    };
    for (const auto& c : cases) {
        VRKCScanVarnokDevice scanner(500);
        ReportRecorder rec;
        scanner.setReportSink(rec.sink());
        EXPECT_TRUE(scanner.sendBroadcast_Add(c.local, discoveryRequest()));
        EXPECT_EQ(macsOf(scanner.deviceList()), (std::vector<std::string> { c.listed }));
        EXPECT_EQ(rec.messages(), (std::vector<std::string> { "Sending a datagram..." }));
    }
}

// A typed address: the request goes to that module alone, never as a broadcast.
TEST_F(ScannerLab, DiscoveryOfOneAddressAsksThatModuleAlone)
{
    ASSERT_TRUE(startModules({ "--ip", "192.168.16.100", "--ip", "10.16.0.7", "--ip", "10.16.0.9", "--ip",
        "10.16.0.8", "--fault", "silent" }));
    ASSERT_TRUE(enterComputer());
    struct Case {
        std::string address;
        AddressedRequest sent;
        std::vector<std::string> listed;
        std::string error; // how the one error report begins; empty: none
    };
    const Case cases[] = {
        { "10.16.0.7", AddressedRequest::Sent, { "02-52-0A-10-00-07" }, "" },
        { "10.16.0.8", AddressedRequest::Sent, {}, "" }, // a module that does not answer
        { "10.16.0.6", AddressedRequest::Sent, {}, "" }, // nobody there
        // Broadcast addresses reach no module: the system refuses a subnet's, the scanner the limited one.
        { "10.16.0.255", AddressedRequest::Broadcast, {}, "WSASendTo failed, Error Code = " + std::to_string(EACCES) },
        { "255.255.255.255", AddressedRequest::Broadcast, {}, "Broadcast address refused : 255.255.255.255" },
        { "10.16.0", AddressedRequest::NotAnAddress, {}, "IP Address bad format : 10.16.0" },
    };
    for (const auto& c : cases) {
        VRKCScanVarnokDevice scanner(500);
        ReportRecorder rec;
        scanner.setReportSink(rec.sink());
        EXPECT_TRUE(scanner.scanVarnokDeviceAt(c.address) == c.sent) << c.address;
        EXPECT_EQ(macsOf(scanner.deviceList()), c.listed) << c.address;
        std::vector<std::string> errors;
        for (const auto& r : rec.reports)
            if (r.level == -1)
                errors.push_back(r.message);
        ASSERT_EQ(errors.size(), c.error.empty() ? 0u : 1u) << c.address;
        if (!c.error.empty()) {
            EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
        }
    }
}

TEST_F(ScannerLab, ModuleSeenThroughBothInterfacesIsListedOnce)
{
    // The modules' side of pc1 also carries the 192.168.16.0/24 network, so the
    // module answers the datagrams of both interfaces.
    ASSERT_EQ(lab_.runInMod({ "ip", "addr", "add", "192.168.16.2/24", "dev", "m1" }).exitCode, 0);
    ASSERT_TRUE(startModules({ "--ip", "192.168.16.100" }));
    ASSERT_TRUE(enterComputer());
    VRKCScanVarnokDevice scanner(500);
    std::vector<std::size_t> listedAtEachSend;
    scanner.setReportSink([&](const Report& r) {
        if (r.message == "Sending a datagram...")
            listedAtEachSend.push_back(scanner.deviceList().size());
    });
    ASSERT_TRUE(scanner.scanVarnokDevice());
    EXPECT_EQ(listedAtEachSend, (std::vector<std::size_t> { 0, 1 }));
    EXPECT_EQ(macsOf(scanner.deviceList()), (std::vector<std::string> { "02-52-C0-A8-10-64" }));
}

TEST_F(ScannerLab, OnlyAnswersWithinTheWaitAreListed)
{
    ASSERT_TRUE(startModules({ "--ip", "192.168.16.100", "--fault", "late=600", "--ip", "192.168.16.101", "--fault",
        "late=250", "--ip", "192.168.16.102" }));
    ASSERT_TRUE(enterComputer());
    VRKCScanVarnokDevice scanner(500);
    scanner.setReportSink([](const Report&) {});
    for (int round = 0; round < 2; ++round) {
        // The second round shows that the late answer of the first is not picked up later either.
        ASSERT_TRUE(scanner.scanVarnokDevice());
        EXPECT_EQ(macsOf(scanner.deviceList(), true), (std::vector<std::string> { "02-52-C0-A8-10-65", "02-52-C0-A8-10-66" }))
            << "round " << round;
    }
}

TEST_F(ScannerLab, DoubledAndSplitAnswersAreDecodedWhole)
{
    // A doubled and a split answer through pc0, with a plain one arriving
    // between the split halves; a split one alone through pc1.
    ASSERT_TRUE(startModules({ "--ip", "192.168.16.100", "--fault", "double", "--ip", "192.168.16.101", "--fault",
        "split", "--ip", "192.168.16.102", "--ip", "10.16.0.100", "--fault", "split" }));
    ASSERT_TRUE(enterComputer());
    for (const auto& settings : { ScannerSettings::reflasher(), ScannerSettings::setbench() }) {
        VRKCScanVarnokDevice scanner(500, settings);
        ReportRecorder rec;
        scanner.setReportSink(rec.sink());
        ASSERT_TRUE(scanner.scanVarnokDevice());
        EXPECT_EQ(macsOf(scanner.deviceList(), true),
            (std::vector<std::string> { "02-52-0A-10-00-64", "02-52-C0-A8-10-64", "02-52-C0-A8-10-65", "02-52-C0-A8-10-66" }));
        // Nothing half-read is left behind to spoil the next scan.
        EXPECT_EQ(scanner.pendingFrameBytes(), 0u);
        for (const auto& r : rec.reports)
            EXPECT_NE(r.level, -1) << r.message;
    }
}

TEST_F(ScannerLab, NoInterfaceUpMeansNothingSentAndAnEmptyList)
{
    ASSERT_TRUE(startModules({}));
    for (const char* ifc : { "pc0", "pc1" })
        ASSERT_EQ(runInPc({ "ip", "link", "set", ifc, "down" }).exitCode, 0);
    ASSERT_TRUE(enterComputer());
    VRKCScanVarnokDevice scanner(500);
    ReportRecorder rec;
    scanner.setReportSink(rec.sink());
    EXPECT_TRUE(scanner.scanVarnokDevice());
    EXPECT_TRUE(scanner.deviceList().empty());
    const auto messages = rec.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Sending a datagram..."), 0);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "ForwardDest = 192.168.16.5"), 1);
}

TEST_F(ScannerLab, InterfaceWithoutCarrierGetsNoDatagramAndNoWait)
{
    ASSERT_TRUE(startModules({ "--ip", "192.168.16.100", "--ip", "10.16.0.100" }));
    // pc1 stays up, but its peer is down: no carrier, like an adapter without a cable.
    ASSERT_EQ(lab_.runInMod({ "ip", "link", "set", "m1", "down" }).exitCode, 0);
    ASSERT_TRUE(enterComputer());
    // The kernel takes up to a second to report the lost carrier.
    auto pc1WithoutCarrier = [] {
        const auto list = listInterfaceAddresses();
        return list && std::any_of(list->begin(), list->end(), [](const InterfaceAddress& e) {
            return e.name == "pc1" && e.up && !e.running;
        });
    };
    for (int attempt = 0; attempt < 50 && !pc1WithoutCarrier(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(pc1WithoutCarrier());
    VRKCScanVarnokDevice scanner(500);
    ReportRecorder rec;
    scanner.setReportSink(rec.sink());
    ASSERT_TRUE(scanner.scanVarnokDevice());
    EXPECT_EQ(macsOf(scanner.deviceList()), (std::vector<std::string> { "02-52-C0-A8-10-64" }));
    const auto messages = rec.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Sending a datagram..."), 1);
}

TEST_F(ScannerLab, PingLiveAndUnusedAddressWithEitherSocket)
{
    ASSERT_TRUE(startModules({ "--ip", "192.168.16.100" }));
    ASSERT_TRUE(enterComputer());
    const struct {
        PingSocket mode;
        const char* kind;
    } ways[] = { { PingSocket::DatagramOnly, "datagram socket" }, { PingSocket::RawOnly, "raw socket" },
        { PingSocket::HelperOnly, "raw socket of the echo helper ruvo-echo" } };
    for (const auto& [mode, kind] : ways) {
        VRKCScanVarnokDevice scanner(500);
        scanner.setPingSocket(mode);
        ReportRecorder rec;
        scanner.setReportSink(rec.sink());

        EXPECT_TRUE(scanner.testPing("192.168.16.100")) << kind;
        // Besides the traces, the first check of each kind names it once, in the log.
        for (const Report& r : rec.reports) {
            if (r.level != 0) {
                EXPECT_EQ(r.message, "Presence check: ICMP echo (" + std::string(kind) + "), up to 1000 ms");
            }
        }
        auto m = rec.traces();
        ASSERT_EQ(m.size(), 6u) << kind;
        EXPECT_EQ(m[0], "Sent icmp message");
        EXPECT_EQ(m[1], "\tReceived 1 icmp message responses");
        EXPECT_EQ(m[2], "\tInformation from the first response:");
        EXPECT_EQ(m[3], "\t Received from 192.168.16.100");
        EXPECT_EQ(m[4], "\t Status = 0");
        EXPECT_EQ(m[5].rfind("\t Roundtrip time ", 0), 0u) << m[5];
        EXPECT_EQ(rec.reports.back().function, "VRKCScanVarnokDevice::testPing");

        rec.reports.clear();
        EXPECT_FALSE(scanner.testPing("192.168.16.99")) << kind;
        EXPECT_EQ(rec.messages(), (std::vector<std::string> { "Call to IcmpSendEcho return 0.", "Request timeout." }))
            << kind;

        // Text that is no dotted address sends nothing.
        rec.reports.clear();
        EXPECT_FALSE(scanner.testPing("module.example")) << kind;
        ASSERT_EQ(rec.reports.size(), 2u);
        EXPECT_EQ(rec.reports[1].message.rfind("GetLastError : ", 0), 0u);
    }
}

TEST_F(ScannerLab, ASilentAddressIsAbsentWithinTheBoundOfItsCheck)
{
    ASSERT_TRUE(startModules({ "--ip", "192.168.16.100" }));
    ASSERT_TRUE(enterComputer());
    // An echo waits for its whole bound; a connection may end sooner, when the
    // kernel gives up resolving the silent neighbour (host unreachable). Once
    // it has given up, the next echo there is answered at once with that host
    // unreachable from this computer, so the helper's echo goes to a silent
    // neighbour of its own.
    const struct {
        const char* name;
        PingSocket echo;
        int boundMs;
        bool waitsTheWholeBound;
        const char* silent;
    } cases[] = {
        { "echo", PingSocket::Auto, kEchoPresenceTimeoutMs, true, "192.168.16.99" },
        { "echo through the helper", PingSocket::HelperOnly, kEchoPresenceTimeoutMs, true, "192.168.16.98" },
        { "TCP connection", PingSocket::NoEcho, kTcpPresenceTimeoutMs, false, "192.168.16.99" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PresenceSettings settings;
        settings.echo = c.echo;
        // The event loop's prober, then the blocking check.
        const ProbeRun run = probeOnce(c.silent, settings);
        ASSERT_TRUE(run.present.has_value());
        EXPECT_FALSE(*run.present);
        if (c.waitsTheWholeBound) {
            EXPECT_GE(run.elapsedMs, c.boundMs - 5);
        }
        EXPECT_LT(run.elapsedMs, c.boundMs + 1500);
        EXPECT_TRUE(*probeOnce("192.168.16.100", settings).present);

        VRKCScanVarnokDevice scanner(500);
        scanner.setReportSink([](const Report&) {});
        scanner.setPingSocket(c.echo);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(scanner.testPing(c.silent));
        const auto ms
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (c.waitsTheWholeBound) {
            EXPECT_GE(ms, c.boundMs - 5);
        }
        EXPECT_LT(ms, c.boundMs + 1500);
        EXPECT_TRUE(scanner.testPing("192.168.16.100"));
    }
}

TEST_F(ScannerLab, ARawEchoSocketQueuesOnlyTheRepliesToItsOwnEchoes)
{
    // With a thousand checks at once, a raw socket that queued everyone's replies
    // would fill up and drop its own.
    ASSERT_TRUE(startModules({ "--ip", "192.168.16.100" }));
    ASSERT_TRUE(enterComputer());
    auto bystander = IcmpEcho::open(PingSocket::RawOnly);
    auto asker = IcmpEcho::open(PingSocket::RawOnly);
    ASSERT_TRUE(bystander && asker);
    in_addr module {};
    ASSERT_EQ(::inet_pton(AF_INET, "192.168.16.100", &module), 1);
    const EchoOutcome outcome = asker->send(module, ByteBuffer(32, 0), 1000);
    ASSERT_EQ(outcome.replies, 1);
    std::uint8_t byte = 0;
    EXPECT_LT(::recv(bystander->fd(), &byte, 1, MSG_DONTWAIT | MSG_PEEK), 0) << "the bystander got the reply too";
}

TEST_F(ScannerLab, ErrorReplyCountsAsAnAnswer)
{
    // A route through the modules' side, which forwards but knows no route on:
    // the echo comes back as "network unreachable" from 192.168.16.1.
    ASSERT_EQ(runInPc({ "ip", "route", "add", "172.31.0.0/16", "via", "192.168.16.1" }).exitCode, 0);
    ASSERT_EQ(lab_.runInMod({ "sysctl", "-qw", "net.ipv4.ip_forward=1" }).exitCode, 0);
    // Three errors within a second: the router's rate limit would hold back the last.
    ASSERT_EQ(lab_.runInMod({ "sysctl", "-qw", "net.ipv4.icmp_ratelimit=0" }).exitCode, 0);
    ASSERT_TRUE(enterComputer());
    for (PingSocket mode : { PingSocket::DatagramOnly, PingSocket::RawOnly, PingSocket::HelperOnly }) {
        SCOPED_TRACE(static_cast<int>(mode));
        VRKCScanVarnokDevice scanner(500);
        scanner.setPingSocket(mode);
        ReportRecorder rec;
        scanner.setReportSink(rec.sink());
        EXPECT_TRUE(scanner.testPing("172.31.0.1"));
        const auto m = rec.traces();
        ASSERT_EQ(m.size(), 6u);
        EXPECT_EQ(m[3], "\t Received from 192.168.16.1");
        EXPECT_EQ(m[4], "\t Status = 11002");
    }
}

TEST_F(ScannerLab, AdaptersOfTheComputer)
{
    ASSERT_TRUE(enterComputer());
    VRKCScanVarnokDevice scanner(500);
    scanner.setReportSink([](const Report&) {});
    ASSERT_TRUE(scanner.scanNetworkBoard());
    ASSERT_EQ(scanner.boardList().size(), 2u);
    const auto& pc0 = *scanner.boardList()[0];
    const auto& pc1 = *scanner.boardList()[1];
    EXPECT_EQ(pc0.name, "pc0");
    EXPECT_EQ(pc0.ipAddress, "192.168.16.5");
    EXPECT_EQ(pc0.subnetMask, "255.255.255.0");
    EXPECT_EQ(pc0.description, "veth");
    EXPECT_NE(pc0.macAddress, "00-00-00-00-00-00");
    EXPECT_EQ(pc1.name, "pc1");
    EXPECT_EQ(pc1.ipAddress, "10.16.0.5");
    EXPECT_EQ(pc1.subnetMask, "255.0.0.0") << "the class mask, not the /24 the interface has";
    EXPECT_NE(pc0.macAddress, pc1.macAddress);
}

TEST_F(ScannerLab, AddressChangeMovesTheModuleAndTheRescanShowsIt)
{
    ASSERT_TRUE(startModules({ "--ip", "192.168.16.100", "--ip", "192.168.16.101" }));
    ASSERT_TRUE(enterComputer());
    VRKCScanVarnokDevice scanner(500);
    ReportRecorder rec;
    scanner.setReportSink(rec.sink());
    ASSERT_TRUE(scanner.scanVarnokDevice());
    ASSERT_TRUE(scanner.scanNetworkBoard());
    ASSERT_EQ(macsOf(scanner.deviceList()), (std::vector<std::string> { "02-52-C0-A8-10-64", "02-52-C0-A8-10-65" }));
    const VRKCVarnokDevice module = *scanner.deviceList()[0];
    const VRKCNetBoard board = *scanner.boardList()[0];
    ASSERT_EQ(board.ipAddress, "192.168.16.5");

    EXPECT_FALSE(scanner.testPing("192.168.16.77"));
    ASSERT_TRUE(scanner.changeIPAdd(module, board, "192.168.16.77"));
    EXPECT_NE(moduleLog().find("192.168.16.100 -> 192.168.16.77 mask 255.255.255.0"), std::string::npos) << moduleLog();
    EXPECT_TRUE(scanner.testPing("192.168.16.77"));
    EXPECT_FALSE(scanner.testPing("192.168.16.100"));
    // The change does not empty the list; the rescan does, and finds both again.
    ASSERT_TRUE(scanner.scanVarnokDevice());
    EXPECT_EQ(macsOf(scanner.deviceList(), true), (std::vector<std::string> { "02-52-C0-A8-10-64", "02-52-C0-A8-10-65" }));

    // A bad address sends nothing.
    rec.reports.clear();
    EXPECT_FALSE(scanner.changeIPAdd(module, board, "192.168.16.300"));
    EXPECT_EQ(rec.messages(), (std::vector<std::string> { "IP Address bad format : 192.168.16.300" }));
}

TEST_F(ScannerLab, AddressChangeIntoTheOtherAdaptersNetworkSurvivesTheSecondDatagram)
{
    // The request leaves through both interfaces: the module moves on the first
    // datagram and meets the second one at its new address, already its own.
    ASSERT_TRUE(startModules({ "--ip", "192.168.16.100" }));
    ASSERT_TRUE(enterComputer());
    VRKCScanVarnokDevice scanner(500);
    scanner.setReportSink([](const Report&) {});
    ASSERT_TRUE(scanner.scanVarnokDevice());
    ASSERT_TRUE(scanner.scanNetworkBoard());
    ASSERT_EQ(scanner.deviceList().size(), 1u);
    const VRKCVarnokDevice module = *scanner.deviceList()[0];
    const auto board = std::find_if(scanner.boardList().begin(), scanner.boardList().end(),
        [](const auto& b) { return b->ipAddress == "10.16.0.5"; });
    ASSERT_NE(board, scanner.boardList().end());
    const VRKCNetBoard other = **board;
    ASSERT_TRUE(scanner.changeIPAdd(module, other, "10.16.0.77"));
    EXPECT_TRUE(scanner.testPing("10.16.0.77"));
    ASSERT_TRUE(scanner.scanVarnokDevice());
    ASSERT_EQ(scanner.deviceList().size(), 1u);
    EXPECT_EQ(scanner.deviceList()[0]->ipAddress, "10.16.0.77");
}

TEST_F(ScannerLab, ModulesAreListedUnderTheAddressTheyAnsweredFrom)
{
    ASSERT_TRUE(startModules({ "--ip", "192.168.16.100", "--ip", "10.16.0.100", "--i2c", "0x50" }));
    ASSERT_TRUE(enterComputer());
    VRKCScanVarnokDevice scanner(500);
    scanner.setReportSink([](const Report&) {});
    ASSERT_TRUE(scanner.scanVarnokDevice());
    ASSERT_EQ(scanner.deviceList().size(), 2u);
    EXPECT_EQ(scanner.deviceList()[0]->ipAddress, "192.168.16.100");
    EXPECT_EQ(scanner.deviceList()[0]->ip, (std::array<std::uint8_t, 4> { 192, 168, 16, 100 }));
    EXPECT_EQ(scanner.deviceList()[1]->ipAddress, "10.16.0.100");

    // After an address change the rescan shows the new address.
    ASSERT_TRUE(scanner.scanNetworkBoard());
    ASSERT_TRUE(scanner.changeIPAdd(*scanner.deviceList()[0], *scanner.boardList()[0], "192.168.16.77"));
    ASSERT_TRUE(scanner.scanVarnokDevice());
    ASSERT_EQ(scanner.deviceList().size(), 2u);
    EXPECT_EQ(scanner.deviceList()[0]->ipAddress, "192.168.16.77");

    ASSERT_TRUE(scanner.scanI2CDevice("10.16.0.100"));
    ASSERT_EQ(scanner.i2cDeviceList().size(), 1u);
    EXPECT_EQ(scanner.i2cDeviceList()[0]->ipAddress, "10.16.0.100");
}

TEST_F(ScannerLab, I2CScanListsTheDevicesWithTheirTexts)
{
    ASSERT_TRUE(startModules({ "--ip", "192.168.16.100", "--i2c", "0x50:name=Temp sensor,type=3.1,fw=1.3,hw=none",
        "--i2c", "0x52:name=Relay,type=0x00040002,fw=2.10,hw=1.1" }));
    ASSERT_TRUE(enterComputer());
    struct Case {
        ScannerSettings settings;
        std::string text50, text52;
    };
    const Case cases[] = {
        { ScannerSettings::reflasher(), "0x50 (80)", "0x52 (82)" },
        { ScannerSettings::setbench(), "80", "82" },
    };
    for (const auto& c : cases) {
        VRKCScanVarnokDevice scanner(500, c.settings);
        scanner.setReportSink([](const Report&) {});
        ASSERT_TRUE(scanner.scanI2CDevice("192.168.16.100"));
        ASSERT_EQ(scanner.i2cDeviceList().size(), 2u) << moduleLog();
        const auto& a = *scanner.i2cDeviceList()[0];
        const auto& b = *scanner.i2cDeviceList()[1];
        EXPECT_EQ(a.i2cAddressText, c.text50);
        EXPECT_EQ(a.ipAddress, "192.168.16.100");
        EXPECT_EQ(a.typeText, "3.1");
        EXPECT_EQ(a.fwVersionText, "1.3");
        EXPECT_EQ(a.hwVersionText, "-.-");
        EXPECT_EQ(a.name.size(), 16u);
        EXPECT_EQ(a.name.substr(0, 11), "Temp sensor");
        EXPECT_EQ(b.i2cAddressText, c.text52);
        EXPECT_EQ(b.typeText, "4.2");
        EXPECT_EQ(b.fwVersionText, "2.10");
        EXPECT_EQ(b.hwVersionText, "1.1");
        EXPECT_EQ(b.name.substr(0, 5), "Relay");
    }
    // A module without I2C devices, and an address where nobody answers.
    VRKCScanVarnokDevice scanner(500);
    ASSERT_TRUE(scanner.scanI2CDevice("192.168.16.99"));
    EXPECT_TRUE(scanner.i2cDeviceList().empty());
}
