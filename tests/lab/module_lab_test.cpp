// The virtual module over real sockets in the lab: discovery by broadcast on
// each subnet, every port, web images of both layouts over HTTP, the firmware
// and I2C device flash cycles, the IP change, every fault knob, and survival of
// malformed input. Requests come from the protocol core's own builders.
#include "labfixture.h"
#include "../virtualmodule/i2cboot.h"

#include "protocol/frame.h"
#include "protocol/i2c.h"
#include "protocol/reassembler.h"
#include "protocol/requests.h"
#include "virtualmodule/sample_images.h"
#include "webcontent/firmwarewrap.h"
#include "webcontent/uploadexchange.h"
#include "webcontent/webimage.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <optional>
#include <random>
#include <set>
#include <thread>

using namespace ruvo;
using namespace ruvo::protocol;
using ruvo::vmod::test::blockFromReadBack;
using ruvo::vmod::test::bootCommand;
using ruvo::vmod::test::readBlock;
using ruvo::vmod::test::writeBlock;
using ruvo::lab::LabFixture;

namespace {

constexpr const char* kModuleA = "192.168.16.100";

// ---- small blocking socket helpers (the calling thread is in the computer's namespace) ----

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) { }
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

sockaddr_in addressOf(const std::string& ip, std::uint16_t port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    return a;
}

bool readable(int fd, int timeoutMs)
{
    pollfd p { fd, POLLIN, 0 };
    return ::poll(&p, 1, timeoutMs) > 0;
}

struct Datagram {
    std::string from;
    ByteBuffer bytes;
};

// A UDP socket on one of the computer's interfaces, like a scanner's.
class Udp {
public:
    Udp(const std::string& localIp, const std::string& device)
        : fd_(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        const int on = 1;
        setsockopt(fd_.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        setsockopt(fd_.get(), SOL_SOCKET, SO_BINDTODEVICE, device.c_str(), socklen_t(device.size()));
        const sockaddr_in local = addressOf(localIp, 0);
        ::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    bool send(const std::string& ip, ByteView bytes, std::uint16_t port = 7010)
    {
        const sockaddr_in to = addressOf(ip, port);
        return ::sendto(fd_.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to)
            == ssize_t(bytes.size());
    }
    std::optional<Datagram> receive(int timeoutMs)
    {
        if (!readable(fd_.get(), timeoutMs))
            return std::nullopt;
        Datagram d;
        d.bytes.resize(70000);
        sockaddr_in from {};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd_.get(), d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return std::nullopt;
        d.bytes.resize(std::size_t(n));
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        d.from = text;
        return d;
    }
    // Everything that arrives until `quietMs` pass without a datagram.
    std::vector<Datagram> receiveAll(int quietMs = 700)
    {
        std::vector<Datagram> out;
        while (auto d = receive(quietMs))
            out.push_back(*d);
        return out;
    }

private:
    Fd fd_;
};

class Tcp {
public:
    bool connect(const std::string& ip, std::uint16_t port)
    {
        fd_.reset(::socket(AF_INET, SOCK_STREAM, 0));
        reassembler_.reset();
        pending_.clear();
        const timeval tv { 5, 0 };
        setsockopt(fd_.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        const sockaddr_in to = addressOf(ip, port);
        const bool ok = ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        lastError_ = ok ? 0 : errno;
        return ok;
    }
    // errno of the last failed connect (ECONNREFUSED: nothing listens there).
    int lastError() const { return lastError_; }
    int fd() const { return fd_.get(); }
    bool send(ByteView bytes)
    {
        return ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // One read: nothing on time-out, an empty buffer when the module closed the connection.
    std::optional<ByteBuffer> readOnce(int timeoutMs = 3000)
    {
        if (!readable(fd_.get(), timeoutMs))
            return std::nullopt;
        ByteBuffer b(70000);
        const ssize_t n = ::recv(fd_.get(), b.data(), b.size(), 0);
        b.resize(n > 0 ? std::size_t(n) : 0);
        return b;
    }
    std::optional<Frame> readFrame(int timeoutMs = 3000)
    {
        while (pending_.empty()) {
            const auto bytes = readOnce(timeoutMs);
            if (!bytes || bytes->empty())
                return std::nullopt;
            for (const Frame& f : reassembler_.feed(*bytes))
                pending_.push_back(f);
        }
        Frame f = pending_.front();
        pending_.erase(pending_.begin());
        return f;
    }
    std::optional<Frame> ask(ByteView request)
    {
        if (!send(request))
            return std::nullopt;
        return readFrame();
    }
    // True when the module closes (or resets) the connection within the time.
    bool closedByPeer(int timeoutMs = 5000)
    {
        const auto b = readOnce(timeoutMs);
        return b && b->empty();
    }

private:
    Fd fd_;
    int lastError_ = 0;
    Reassembler reassembler_ { Reassembler::kDefaultCapacity, true };
    std::vector<Frame> pending_;
};

std::vector<Frame> framesOf(ByteView bytes)
{
    Reassembler r(Reassembler::kDefaultCapacity, true);
    return r.feed(bytes);
}

std::string statusText(const Frame& f)
{
    return f.data.size() < 2 ? std::string() : std::string(f.data.begin(), f.data.end() - 2);
}

// Erase and all blocks on port 8004, each after the previous status; the status words.
std::vector<std::string> uploadImage(const std::string& ip, const ByteBuffer& image)
{
    Tcp t;
    if (!t.connect(ip, 8004))
        return { "(no connection)" };
    std::vector<std::string> words;
    auto f = t.ask(eraseRequest());
    words.push_back(f ? statusText(*f) : "(none)");
    for (std::size_t k = 0; k * kUploadBlockSize < image.size() && f; ++k) {
        f = t.ask(blockFrame(image, k));
        words.push_back(f ? statusText(*f) : "(none)");
    }
    return words;
}

bool allPositive(const std::vector<std::string>& words)
{
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i] != (i == 0 ? "MemoryErased" : "BytesWritten"))
            return false;
    return !words.empty();
}

std::optional<ByteBuffer> httpGet(const std::string& ip, const std::string& path)
{
    httplib::Client client(ip, 80);
    client.set_connection_timeout(3, 0);
    client.set_read_timeout(5, 0);
    const auto res = client.Get(path.c_str());
    if (!res || res->status != 200)
        return std::nullopt;
    return ByteBuffer(res->body.begin(), res->body.end());
}

// The project's sample firmware: the header at offset 16, filler bytes around it.
ByteBuffer firmwareFile(std::uint32_t type, vmod::VersionBytes version, std::size_t size)
{
    return vmod::sampleFirmware(type, version, { 1, 0, 1, 0 }, size);
}

ByteBuffer activateRequest(std::size_t size)
{
    return buildFrame(fn::FlashActivate, 0,
                      ByteBuffer { static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                   static_cast<std::uint8_t>(size >> 16) });
}

// The version word variable 0x01 of a read answer, or nothing.
std::optional<ByteBuffer> versionOf(const Frame& answer)
{
    for (std::size_t at = 0; at + 5 <= answer.data.size(); at += 5)
        if (answer.data[at] == 0x01)
            return ByteBuffer(answer.data.begin() + static_cast<std::ptrdiff_t>(at + 1),
                              answer.data.begin() + static_cast<std::ptrdiff_t>(at + 5));
    return std::nullopt;
}

// Asks for the version on fresh connections until the module answers again (it is flashing meanwhile).
std::optional<ByteBuffer> versionAfterFlashing(const std::string& ip)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        Tcp t;
        if (t.connect(ip, 8010)) {
            if (const auto f = t.ask(versionCheckRequest()))
                return versionOf(*f);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
}

class ModuleLab : public LabFixture {
protected:
    void start(const std::vector<std::string>& args)
    {
        ASSERT_TRUE(startModule(args)) << moduleLog();
        ASSERT_TRUE(enterPcNamespace());
    }
    // The activate request has no answer; its log line shows it was taken.
    bool waitForLog(const std::string& text)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (moduleLog().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

} // namespace

TEST_F(ModuleLab, DiscoveryBroadcastIsAnsweredByTheModulesOfThatSubnetFromTheirOwnAddresses)
{
    start({ "--ip", "192.168.16.100", "--ip", "192.168.16.101", "--ip", "10.16.0.50", "--type", "box" });
    struct Case {
        const char* local;
        const char* device;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "192.168.16.5", "pc0", { "192.168.16.100", "192.168.16.101" } },
        { "10.16.0.5", "pc1", { "10.16.0.50" } },
    };
    for (const Case& c : cases) {
        Udp udp(c.local, c.device);
        ASSERT_TRUE(udp.send("255.255.255.255", discoveryRequest()));
        std::vector<std::string> from;
        for (const Datagram& d : udp.receiveAll()) {
            from.push_back(d.from);
            const auto frames = framesOf(d.bytes);
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0].function, fn::ReadAnswer);
            // type first, name last, as the scanners rely on
            EXPECT_EQ(frames[0].data.front(), 0x00);
            EXPECT_EQ(frames[0].data[frames[0].data.size() - 17], 0x15);
        }
        std::sort(from.begin(), from.end());
        EXPECT_EQ(from, c.expected) << c.device;
    }
    // A unicast request reaches only its module; an unused address is silent and does not answer a ping.
    Udp udp("192.168.16.5", "pc0");
    udp.send("192.168.16.101", discoveryRequest());
    const auto all = udp.receiveAll();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].from, "192.168.16.101");
    EXPECT_EQ(runInPc({ "ping", "-c", "1", "-W", "1", "192.168.16.100" }).exitCode, 0);
    EXPECT_NE(runInPc({ "ping", "-c", "1", "-W", "1", "192.168.16.102" }).exitCode, 0);
}

TEST_F(ModuleLab, ControlAndUartPortsAnswerOverTcp)
{
    start({ "--ip", kModuleA, "--name", "LabModule", "--i2c", "0x50:name=Sensor" });
    Tcp control;
    ASSERT_TRUE(control.connect(kModuleA, 8010));
    auto settings = control.ask(readActualSettingsRequest());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->function, fn::ReadAnswer);
    EXPECT_EQ(settings->data[0], 0x01);
    EXPECT_EQ(settings->data[settings->data.size() - 5], 0x00); // type last, as asked
    const auto written = control.ask(tcpTimeoutWriteRequest(42));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->function, fn::WriteAnswer);
    EXPECT_EQ(written->data, (ByteBuffer { 0x14, 42 }));
    const auto scan = control.ask(buildI2CScanRequest());
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->data, ByteBuffer { 0x50 });
    const auto info = control.ask(*buildI2CRequest({ { 0x50, { 0x15 }, 16 } }));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->function, fn::I2CAnswer);
    EXPECT_EQ(std::string(info->data.begin(), info->data.begin() + 6), "Sensor");
    EXPECT_EQ(info->data.back(), kI2CStatusOk);
    Tcp uart;
    ASSERT_TRUE(uart.connect(kModuleA, 8000));
    const ByteBuffer text = { 'v', 'a', 'r', 'n', 'o', 'k', 0x0D, 0x0A };
    ASSERT_TRUE(uart.send(text));
    ByteBuffer echoed;
    while (echoed.size() < text.size()) {
        const auto b = uart.readOnce();
        ASSERT_TRUE(b && !b->empty());
        echoed.insert(echoed.end(), b->begin(), b->end());
    }
    EXPECT_EQ(echoed, text);

    // The reset gets no answer: the module restarts and drops the connection.
    ASSERT_TRUE(control.send(processorResetRequest()));
    EXPECT_TRUE(control.closedByPeer());

}

TEST_F(ModuleLab, WebImagesOfBothLayoutsAreServedOverHttp)
{
    start({ "--ip", kModuleA });
    std::vector<CWWWFile> files(2);
    files[0].fileName = "index.html";
    const std::string page = "<html><body>Ruvo</body></html>";
    files[0].content.assign(page.begin(), page.end());
    files[1].fileName = "logo.gif";
    for (int i = 0; i < 3000; ++i)
        files[1].content.push_back(static_cast<std::uint8_t>(i * 31));
    for (auto& f : files)
        f.length = std::int32_t(f.content.size());
    for (WebLayout layout : { WebLayout::Standard, WebLayout::Fat24 }) {
        ByteBuffer image;
        ASSERT_TRUE(buildWebImage(files, layout, image).ok);
        EXPECT_TRUE(allPositive(uploadImage(kModuleA, image)));
        for (const CWWWFile& f : files)
            EXPECT_EQ(httpGet(kModuleA, "/" + f.fileName), f.content) << f.fileName;
        EXPECT_FALSE(httpGet(kModuleA, "/missing.html"));
    }
}

TEST_F(ModuleLab, FirmwareUploadReadBackActivateResetAndNewVersion)
{
    start({ "--ip", kModuleA, "--fw", "2.10", "--flash-ms", "1500", "--ip", "192.168.16.101" });
    const ByteBuffer bin = firmwareFile(0x00010002, { 1, 0, 2, 11 }, 5000);
    EXPECT_TRUE(allPositive(uploadImage(kModuleA, *wrapFirmwareImage(bin))));
    ByteBuffer expected = { 0x55, 0xAA };
    expected.insert(expected.end(), bin.begin(), bin.end());
    EXPECT_EQ(httpGet(kModuleA, "/hex.hex"), expected);

    Tcp flash;
    ASSERT_TRUE(flash.connect(kModuleA, 8004));
    ASSERT_TRUE(flash.send(activateRequest(bin.size())));
    ASSERT_TRUE(waitForLog("activated image of 5000 bytes")) << moduleLog();
    EXPECT_FALSE(flash.readOnce(100)); // no answer to the activate request
    Tcp control;
    ASSERT_TRUE(control.connect(kModuleA, 8010));
    ASSERT_TRUE(control.send(processorResetRequest()));
    EXPECT_TRUE(control.closedByPeer());
    // While it flashes nothing listens on the module's ports: connections are refused,
    // while the other module keeps taking them.
    for (std::uint16_t port : { std::uint16_t(8010), std::uint16_t(8004), std::uint16_t(8000) }) {
        Tcp busy;
        EXPECT_FALSE(busy.connect(kModuleA, port)) << port;
        EXPECT_EQ(busy.lastError(), ECONNREFUSED) << port;
    }
    Tcp other;
    ASSERT_TRUE(other.connect("192.168.16.101", 8010));
    EXPECT_TRUE(other.ask(versionCheckRequest()));
    EXPECT_EQ(versionAfterFlashing(kModuleA), (ByteBuffer { 1, 0, 2, 11 }));
    Tcp back;
    EXPECT_TRUE(back.connect(kModuleA, 8004));
    EXPECT_NE(moduleLog().find("flashing for 1500 ms"), std::string::npos) << moduleLog();
}

TEST_F(ModuleLab, I2CDeviceTakesAnImageThroughItsBootRegisters)
{
    const std::uint8_t a = 0x50;
    start({ "--ip", kModuleA, "--i2c", "0x50:type=0x00300002,hw=1.2,fw=3.4,flashms=500" });
    const ByteBuffer file = firmwareFile(0x00300002, { 1, 2, 3, 9 }, 200);
    ByteBuffer image(64 * ((file.size() + 2) / 64) + 64, 0x00);
    image[0] = 0x55;
    image[1] = 0xAA;
    std::copy(file.begin(), file.end(), image.begin() + 2);
    Tcp control;
    ASSERT_TRUE(control.connect(kModuleA, 8010));
    for (std::size_t offset = 0; offset < image.size(); offset += 64) {
        const auto w = control.ask(*buildI2CRequest(writeBlock(a, image, offset)));
        ASSERT_TRUE(w);
        EXPECT_EQ(w->data, ByteBuffer(6, kI2CStatusOk));
        const auto r = control.ask(*buildI2CRequest(readBlock(a, offset)));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->data.size(), 70u);
        EXPECT_EQ(blockFromReadBack(r->data), ByteBuffer(image.begin() + std::ptrdiff_t(offset),
                                                         image.begin() + std::ptrdiff_t(offset + 64)));
    }
    const auto started = control.ask(*buildI2CRequest({ bootCommand(a, std::uint32_t(image.size()) + 6), { a, { 0x1D }, 0 } }));
    ASSERT_TRUE(started);
    EXPECT_EQ(started->data, ByteBuffer(2, kI2CStatusOk));
    std::optional<ByteBuffer> version;
    for (int attempt = 0; attempt < 50 && !(version && version->back() == kI2CStatusOk); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto f = control.ask(*buildI2CRequest({ { a, { 0x01 }, 4 } }));
        if (f)
            version = f->data;
    }
    EXPECT_EQ(version, (ByteBuffer { 1, 2, 3, 9, kI2CStatusOk }));
}

TEST_F(ModuleLab, IpChangeByMacMovesTheModuleToTheOtherSubnet)
{
    start({ "--ip", kModuleA, "--mac", "00-0B-2A-01-02-0F" });
    Udp udp("192.168.16.5", "pc0");
    const ByteBuffer change = buildFrame(fn::ChangeIp, 1,
                                         ByteBuffer { 0x00, 0x0B, 0x2A, 0x01, 0x02, 0x0F, 10, 16, 0, 77, 255, 0, 0, 0 });
    ASSERT_TRUE(udp.send("255.255.255.255", change));
    EXPECT_TRUE(udp.receiveAll(500).empty()); // no answer to the change
    Udp other("10.16.0.5", "pc1");
    other.send("255.255.255.255", discoveryRequest());
    const auto found = other.receiveAll();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].from, "10.16.0.77");
    EXPECT_EQ(runInPc({ "ping", "-c", "1", "-W", "1", "10.16.0.77" }).exitCode, 0);
    udp.send(kModuleA, discoveryRequest());
    EXPECT_TRUE(udp.receiveAll(500).empty());
    const auto addresses = lab_.runInMod({ "ip", "-4", "-o", "addr", "show" });
    EXPECT_NE(addresses.output.find("10.16.0.77/8"), std::string::npos) << addresses.output;
    EXPECT_EQ(addresses.output.find(std::string(kModuleA) + "/"), std::string::npos) << addresses.output;
}

TEST_F(ModuleLab, IpChangeToTheModulesOwnAddressKeepsItReachable)
{
    // The dialog lets the user confirm an address that already answers a ping,
    // the module's own one included; the mask may change with it. One after the other.
    struct Case {
        const char* what;
        std::array<std::uint8_t, 4> mask;
        const char* expectedOnInterface;
    };
    const Case cases[] = {
        { "same address, same mask", { 255, 255, 255, 0 }, "192.168.16.100/24" },
        { "same address, class B mask", { 255, 255, 0, 0 }, "192.168.16.100/16" },
    };
    start({ "--ip", kModuleA, "--mac", "00-0B-2A-01-02-0F" });
    Udp udp("192.168.16.5", "pc0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteBuffer data { 0x00, 0x0B, 0x2A, 0x01, 0x02, 0x0F, 192, 168, 16, 100 };
        data.insert(data.end(), c.mask.begin(), c.mask.end());
        ASSERT_TRUE(udp.send("255.255.255.255", buildFrame(fn::ChangeIp, 1, data)));
        EXPECT_TRUE(udp.receiveAll(500).empty());
        udp.send(kModuleA, discoveryRequest());
        const auto found = udp.receiveAll(500);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].from, kModuleA);
        EXPECT_EQ(runInPc({ "ping", "-c", "1", "-W", "1", kModuleA }).exitCode, 0);
        const auto addresses = lab_.runInMod({ "ip", "-4", "-o", "addr", "show" });
        EXPECT_NE(addresses.output.find(c.expectedOnInterface), std::string::npos) << addresses.output;
    }
}

TEST_F(ModuleLab, AnAddressOrMaskChangeLeavesTheOtherModulesOfItsSubnetReachable)
{
    // The kernel's own default, which would drop every address that follows a
    // subnet's first one together with it; the module must not rely on the lab.
    for (const char* setting : {"net.ipv4.conf.all.promote_secondaries=0", "net.ipv4.conf.m0.promote_secondaries=0"})
        ASSERT_EQ(lab_.runInMod({"sysctl", "-qw", setting}).exitCode, 0);
    // In /25, 192.168.16.100 is its subnet's first address on m0 (the lab's own .1 is a /24).
    start({"--mask", "255.255.255.128", "--count", "3", "--base-ip", kModuleA});
    Udp udp("192.168.16.5", "pc0");
    const auto answering = [&udp] {
        udp.send("255.255.255.255", discoveryRequest());
        std::set<std::string> from;
        for (const Datagram& d : udp.receiveAll())
            from.insert(d.from);
        return from;
    };
    ASSERT_EQ(answering(), (std::set<std::string> {"192.168.16.100", "192.168.16.101", "192.168.16.102"}));
    const struct {
        const char* what;
        ByteBuffer change; // MAC address, new address, new mask
        std::set<std::string> expected;
    } cases[] = {
        {"the first address's mask changes", {0x02, 0x52, 0xC0, 0xA8, 0x10, 0x64, 192, 168, 16, 100, 255, 255, 255, 0},
            {"192.168.16.100", "192.168.16.101", "192.168.16.102"}},
        {"the subnet's new first address moves",
            {0x02, 0x52, 0xC0, 0xA8, 0x10, 0x65, 192, 168, 16, 110, 255, 255, 255, 128},
            {"192.168.16.100", "192.168.16.102", "192.168.16.110"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(udp.send("255.255.255.255", buildFrame(fn::ChangeIp, 1, c.change)));
        EXPECT_TRUE(udp.receiveAll(500).empty());
        EXPECT_EQ(answering(), c.expected) << lab_.runInMod({"ip", "-4", "-o", "addr", "show", "dev", "m0"}).output;
    }
}

TEST_F(ModuleLab, EachFaultKnobActs)
{
    // One module per fault, all in one process.
    start({ "--ip", "192.168.16.101", "--fault", "silent",           //
            "--ip", "192.168.16.102", "--fault", "late=1500",        //
            "--ip", "192.168.16.103", "--fault", "badsum",           //
            "--ip", "192.168.16.104", "--fault", "split",            //
            "--ip", "192.168.16.105", "--fault", "double",           //
            "--ip", "192.168.16.106", "--fault", "unknownvar",       //
            "--ip", "192.168.16.107", "--fault", "refuse",           //
            "--ip", "192.168.16.108", "--fault", "drop=2",           //
            "--ip", "192.168.16.109", "--fault", "flashver=1.0.9.9", "--flash-ms", "300", //
            "--ip", "192.168.16.110", "--fault", "i2ccorrupt", "--i2c", "0x50", //
            "--ip", "192.168.16.111", "--fault", "i2cerr=2", "--i2c", "0x50", //
            "--ip", "192.168.16.112", "--fault", "hang=1",           //
            "--ip", "192.168.16.113", "--fault", "reorder" });
    Udp udp("192.168.16.5", "pc0");
    const ByteBuffer expectedAnswer = [] {
        ByteBuffer d = { 0x00, 0, 1, 0, 2, 0x01, 1, 0, 2, 10 };
        return buildFrame(fn::ReadAnswer, 0, d);
    }();
    auto tcpAnswer = [](const std::string& ip, int timeoutMs) -> std::optional<ByteBuffer> {
        Tcp t;
        if (!t.connect(ip, 8010) || !t.send(versionCheckRequest()))
            return std::nullopt;
        return t.readOnce(timeoutMs);
    };

    // silent: neither port answers.
    udp.send("192.168.16.101", discoveryRequest());
    EXPECT_TRUE(udp.receiveAll(500).empty());
    EXPECT_FALSE(tcpAnswer("192.168.16.101", 500));

    // late: nothing at first, the answer later, on both ports.
    {
        udp.send("192.168.16.102", discoveryRequest());
        EXPECT_FALSE(udp.receive(300));
        EXPECT_TRUE(udp.receive(5000));
        Tcp t;
        ASSERT_TRUE(t.connect("192.168.16.102", 8010));
        t.send(versionCheckRequest());
        EXPECT_FALSE(t.readOnce(300));
        EXPECT_EQ(t.readOnce(5000), expectedAnswer);
    }

    // badsum: an answer of the right length whose checksum does not match.
    {
        const auto b = tcpAnswer("192.168.16.103", 3000);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->size(), expectedAnswer.size());
        EXPECT_FALSE(parseFrame(*b));
    }

    // split: two TCP reads and two datagrams, each half a frame.
    {
        Tcp t;
        ASSERT_TRUE(t.connect("192.168.16.104", 8010));
        t.send(versionCheckRequest());
        const auto first = t.readOnce();
        ASSERT_TRUE(first);
        EXPECT_LT(first->size(), expectedAnswer.size());
        ByteBuffer whole = *first;
        const auto second = t.readOnce();
        ASSERT_TRUE(second);
        whole.insert(whole.end(), second->begin(), second->end());
        EXPECT_EQ(whole, expectedAnswer);
        udp.send("192.168.16.104", versionCheckRequest());
        const auto parts = udp.receiveAll(500);
        ASSERT_EQ(parts.size(), 2u);
        ByteBuffer joined = parts[0].bytes;
        joined.insert(joined.end(), parts[1].bytes.begin(), parts[1].bytes.end());
        EXPECT_EQ(joined, expectedAnswer);
    }

    // double: two frames in one TCP read and in one datagram.
    {
        ByteBuffer twice = expectedAnswer;
        twice.insert(twice.end(), expectedAnswer.begin(), expectedAnswer.end());
        EXPECT_EQ(tcpAnswer("192.168.16.105", 3000), twice);
        udp.send("192.168.16.105", versionCheckRequest());
        const auto got = udp.receiveAll(500);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(framesOf(got[0].bytes).size(), 2u);
    }

    // unknownvar: id 0x17 right behind the first item.
    {
        const auto b = tcpAnswer("192.168.16.106", 3000);
        ASSERT_TRUE(b);
        const auto f = parseFrame(*b);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->data[5], 0x17);
    }

    // refuse: the first block is answered with the refusal.
    EXPECT_EQ(uploadImage("192.168.16.107", ByteBuffer(100, 7)),
              (std::vector<std::string> { "MemoryErased", "WriteRefused", "WriteRefused" }));

    // drop=2: the connection ends after the second block's answer.
    {
        Tcp t;
        ASSERT_TRUE(t.connect("192.168.16.108", 8004));
        const ByteBuffer image(64 * 5, 9);
        EXPECT_EQ(statusText(*t.ask(eraseRequest())), "MemoryErased");
        EXPECT_EQ(statusText(*t.ask(blockFrame(image, 0))), "BytesWritten");
        EXPECT_EQ(statusText(*t.ask(blockFrame(image, 1))), "BytesWritten");
        EXPECT_TRUE(t.closedByPeer());
    }

    // flashver: after flashing the module reports the fault's version, not the image's.
    {
        const ByteBuffer bin = firmwareFile(0x00010002, { 1, 0, 2, 11 }, 400);
        EXPECT_TRUE(allPositive(uploadImage("192.168.16.109", *wrapFirmwareImage(bin))));
        Tcp f;
        ASSERT_TRUE(f.connect("192.168.16.109", 8004));
        f.send(activateRequest(bin.size()));
        ASSERT_TRUE(waitForLog("192.168.16.109: activated image")) << moduleLog();
        Tcp c;
        ASSERT_TRUE(c.connect("192.168.16.109", 8010));
        c.send(processorResetRequest());
        EXPECT_TRUE(c.closedByPeer());
        EXPECT_EQ(versionAfterFlashing("192.168.16.109"), (ByteBuffer { 1, 0, 9, 9 }));
    }

    // i2ccorrupt: a block read back differs from the block written.
    {
        Tcp t;
        ASSERT_TRUE(t.connect("192.168.16.110", 8010));
        ByteBuffer image(64);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<std::uint8_t>(i);
        ASSERT_TRUE(t.ask(*buildI2CRequest(writeBlock(0x50, image, 0))));
        const auto r = t.ask(*buildI2CRequest(readBlock(0x50, 0)));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->data.size(), 70u);
        EXPECT_NE(blockFromReadBack(r->data), image);
    }

    // i2cerr=2: I2C requests get the bus error answer, on TCP and UDP.
    {
        Tcp t;
        ASSERT_TRUE(t.connect("192.168.16.111", 8010));
        const auto e = t.ask(buildI2CScanRequest());
        ASSERT_TRUE(e);
        EXPECT_EQ(e->function, fn::I2CError);
        EXPECT_EQ(e->data, ByteBuffer { 2 });
        EXPECT_EQ(i2cErrorText(e->data[0]), "I2C bus timeout (error = 2).");
    }

    // hang=1: the first block is answered, the second is not, and the connection stays open.
    {
        Tcp t;
        ASSERT_TRUE(t.connect("192.168.16.112", 8004));
        const ByteBuffer image(64 * 3, 5);
        EXPECT_EQ(statusText(*t.ask(eraseRequest())), "MemoryErased");
        EXPECT_EQ(statusText(*t.ask(blockFrame(image, 0))), "BytesWritten");
        ASSERT_TRUE(t.send(blockFrame(image, 1)));
        EXPECT_FALSE(t.readOnce(1000)); // neither an answer nor a close
    }

    // reorder: the discovery answer over UDP carries the name first and the type last.
    {
        udp.send("192.168.16.113", discoveryRequest());
        const auto got = udp.receive(3000);
        ASSERT_TRUE(got);
        const auto f = parseFrame(got->bytes);
        ASSERT_TRUE(f);
        ASSERT_FALSE(f->data.empty());
        EXPECT_EQ(f->data[0], 0x15);
    }
}

TEST_F(ModuleLab, MalformedInputOnEveryPortLeavesTheModuleServing)
{
    start({ "--ip", kModuleA, "--i2c", "0x50" });
    std::mt19937 random(12345);
    auto junk = [&](std::size_t n) {
        ByteBuffer b(n);
        for (auto& x : b)
            x = static_cast<std::uint8_t>(random());
        return b;
    };
    const ByteBuffer oversize = { 0x00, 0x21, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x02 };
    const ByteBuffer request = versionCheckRequest();
    const ByteBuffer half(request.begin(), request.begin() + 5);
    Udp udp("192.168.16.5", "pc0");
    for (int i = 0; i < 200; ++i)
        udp.send(kModuleA, junk(1 + random() % 1500));
    udp.send(kModuleA, oversize);
    udp.send(kModuleA, half);
    udp.receiveAll(300);
    for (int port : { 8010, 8004, 8000, 80 }) {
        for (const ByteBuffer& bytes : { junk(5000), oversize, half, junk(100000) }) {
            Tcp t;
            ASSERT_TRUE(t.connect(kModuleA, static_cast<std::uint16_t>(port))) << port;
            t.send(bytes); // and close with the frame unfinished
        }
    }
    // A connection that stays open with half a frame does not block the others.
    Tcp stuck;
    ASSERT_TRUE(stuck.connect(kModuleA, 8010));
    stuck.send(half);
    Tcp control;
    ASSERT_TRUE(control.connect(kModuleA, 8010));
    const auto answer = control.ask(versionCheckRequest());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->function, fn::ReadAnswer);
    udp.send(kModuleA, discoveryRequest());
    const auto found = udp.receiveAll(500);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].from, kModuleA);
    EXPECT_TRUE(httpGet(kModuleA, "/none.html") == std::nullopt);
    // The stuck frame completes normally when its rest arrives.
    stuck.send(ByteView(request).subspan(half.size()));
    EXPECT_TRUE(stuck.readFrame());
}

TEST_F(ModuleLab, TwoHundredModulesInOneProcessAllAnswerADiscovery)
{
    start({ "--count", "200", "--base-ip", "192.168.16.20" });
    Udp udp("192.168.16.5", "pc0");
    udp.send("255.255.255.255", discoveryRequest());
    std::set<std::string> from;
    for (const Datagram& d : udp.receiveAll())
        from.insert(d.from);
    EXPECT_EQ(from.size(), 200u);
    EXPECT_TRUE(from.count("192.168.16.20"));
    EXPECT_TRUE(from.count("192.168.16.219"));
}

TEST_F(ModuleLab, TcpTimeOutClosesAnIdleConnection)
{
    start({ "--ip", kModuleA, "--tcp-timeout", "1", "--ip", "192.168.16.101" });
    Tcp idle;
    ASSERT_TRUE(idle.connect(kModuleA, 8010));
    ASSERT_TRUE(idle.ask(versionCheckRequest()));
    EXPECT_TRUE(idle.closedByPeer(10000));
    // With the time-out switched off (the default) the connection stays.
    Tcp kept;
    ASSERT_TRUE(kept.connect("192.168.16.101", 8010));
    ASSERT_TRUE(kept.ask(versionCheckRequest()));
    EXPECT_FALSE(kept.readOnce(2000));
    EXPECT_TRUE(kept.ask(versionCheckRequest()));
}
