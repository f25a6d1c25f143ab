// The ruvo-module program on 127.0.0.1 with shifted ports, without root: the
// socket layer answers on every port and ends cleanly on SIGTERM.
#include "protocol/frame.h"
#include "protocol/reassembler.h"
#include "protocol/requests.h"
#include "webcontent/uploadexchange.h"
#include "webcontent/webimage.h"

#include "moduleprocess.h"

#include <httplib.h>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace ruvo;
using namespace ruvo::protocol;
using namespace ruvo::vmod::test;

namespace {

class Stream {
public:
    explicit Stream(int port)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        const sockaddr_in to = loopback(port);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    ~Stream() { ::close(fd_); }
    bool connected() const { return connected_; }
    bool send(ByteView b) { return ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == ssize_t(b.size()); }
    ByteBuffer readSome()
    {
        ByteBuffer b(70000);
        const ssize_t n = readable(fd_, 5000) ? ::recv(fd_, b.data(), b.size(), 0) : 0;
        b.resize(n > 0 ? std::size_t(n) : 0);
        return b;
    }
    std::optional<Frame> ask(ByteView request)
    {
        if (!send(request))
            return std::nullopt;
        while (true) {
            const ByteBuffer b = readSome();
            if (b.empty())
                return std::nullopt;
            auto frames = reassembler_.feed(b);
            if (!frames.empty())
                return frames.front();
        }
    }

private:
    int fd_;
    bool connected_ = false;
    Reassembler reassembler_ { Reassembler::kDefaultCapacity, true };
};

} // namespace

TEST(ModuleProgram, ServesEveryPortOnLoopbackAndStopsOnTerm)
{
    int offset = 0;
    std::string why;
    const auto started = startOnFreePorts(offset, {}, &why);
    ASSERT_TRUE(started) << "no free set of ports: " << why;
    ModuleProcess& module = *started;

    // UDP discovery, answered from the module's own address.
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = loopback(offset + 7010);
    const ByteBuffer request = discoveryRequest();
    ASSERT_EQ(::sendto(udp, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              ssize_t(request.size()));
    ASSERT_TRUE(readable(udp, 5000));
    ByteBuffer answer(2000);
    answer.resize(std::size_t(::recv(udp, answer.data(), answer.size(), 0)));
    ::close(udp);
    const auto discovered = parseFrame(answer);
    ASSERT_TRUE(discovered);
    EXPECT_EQ(discovered->function, fn::ReadAnswer);

    Stream control(offset + 8010);
    ASSERT_TRUE(control.connected());
    const auto version = control.ask(versionCheckRequest());
    ASSERT_TRUE(version);
    EXPECT_EQ(version->data, (ByteBuffer { 0x00, 0, 1, 0, 2, 0x01, 1, 0, 2, 10 }));

    // A web image through port 8004, read back over HTTP.
    std::vector<CWWWFile> files(1);
    files[0].fileName = "index.html";
    const std::string page = "<p>loopback</p>";
    files[0].content.assign(page.begin(), page.end());
    files[0].length = std::int32_t(page.size());
    ByteBuffer image;
    ASSERT_TRUE(buildWebImage(files, WebLayout::Standard, image).ok);
    Stream flash(offset + 8004);
    ASSERT_TRUE(flash.connected());
    ASSERT_TRUE(flash.ask(eraseRequest()));
    for (std::size_t k = 0; k * kUploadBlockSize < image.size(); ++k)
        ASSERT_TRUE(flash.ask(blockFrame(image, k)));
    httplib::Client http("127.0.0.1", offset + 80);
    // The upgrader hands its client the path with its User-Agent line behind it;
    // the client sends that text encoded in the path, and the module still finds the entry.
    for (const char* target : { "/index.html", "/index.html\r\nUser-Agent: Varnok - Firmware upgrader Version 2.14 (15.03.16)" }) {
        const auto res = http.Get(target);
        ASSERT_TRUE(res) << target;
        EXPECT_EQ(res->status, 200) << target;
        EXPECT_EQ(res->body, page) << target;
    }

    Stream uart(offset + 8000);
    ASSERT_TRUE(uart.connected());
    const ByteBuffer text = { 'O', 'K', 0x0D, 0x0A };
    ASSERT_TRUE(uart.send(text));
    EXPECT_EQ(uart.readSome(), text);

    EXPECT_EQ(module.stop(), 0);
}

namespace {

// The local addresses of the sockets that process `pid` holds, from the socket
// tables of its network namespace ("0100007F:1F4A" is 127.0.0.1, port 8010).
std::vector<std::string> localAddressesOf(pid_t pid)
{
    std::set<std::string> inodes;
    const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fdFolder)) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (!ec && target.rfind("socket:[", 0) == 0)
            inodes.insert(target.substr(8, target.size() - 9));
    }
    std::vector<std::string> addresses;
    for (const char* table : {"tcp", "udp"}) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (inodes.count(inode))
                addresses.push_back(local.substr(0, local.find(':')));
        }
    }
    return addresses;
}

} // namespace

TEST(ModuleProgram, OutsideALabNamespaceItListensOnLoopbackOnlyUnlessTold)
{
    // This test runs in the machine's own namespace, which is no lab's: without
    // --bind nothing may listen on the machine's own network.
    int offset = 0;
    std::string why;
    const auto started = startOnFreePorts(offset, {}, &why, false);
    ASSERT_TRUE(started) << "no free set of ports: " << why;
    EXPECT_NE(started->output().find("not inside a lab namespace: listening on 127.0.0.1 only"), std::string::npos)
        << started->output();
    const std::vector<std::string> addresses = localAddressesOf(started->pid());
    // UDP 7010, TCP 8010, 8004, 8000 and the web server's port 80.
    EXPECT_GE(addresses.size(), 5u);
    for (const std::string& a : addresses)
        EXPECT_EQ(a, "0100007F") << "a socket outside 127.0.0.1";

    // Still answered on loopback.
    Stream control(offset + 8010);
    EXPECT_TRUE(control.connected());
    EXPECT_TRUE(control.ask(versionCheckRequest()));
    EXPECT_EQ(started->stop(), 0);
}
