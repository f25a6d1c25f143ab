// The ruvo-module program against hostile clients on 127.0.0.1: clients that
// send without reading, thousands of idle connections, and HTTP clients that
// trickle their request. The module's memory stays bounded and it keeps
// answering the others. Resident memory figures are printed for the record.
#include "moduleprocess.h"

#include "protocol/frame.h"
#include "protocol/reassembler.h"
#include "protocol/requests.h"
#include "webcontent/uploadexchange.h"
#include "webcontent/webimage.h"

#include <httplib.h>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace ruvo;
using namespace ruvo::protocol;
using namespace ruvo::vmod::test;

namespace {

constexpr long kMiB = 1024;

class Socket {
public:
    explicit Socket(int port)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const sockaddr_in to = loopback(port);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    ~Socket() { close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }
    bool connected() const { return connected_; }
    bool send(ByteView b) { return ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == ssize_t(b.size()); }
    ByteBuffer readSome(int timeoutMs = 5000)
    {
        ByteBuffer b(70000);
        const ssize_t n = readable(fd_, timeoutMs) ? ::recv(fd_, b.data(), b.size(), 0) : 0;
        b.resize(n > 0 ? std::size_t(n) : 0);
        return b;
    }
    std::optional<Frame> ask(ByteView request)
    {
        if (!send(request))
            return std::nullopt;
        Reassembler r(Reassembler::kDefaultCapacity, true);
        while (true) {
            const ByteBuffer b = readSome();
            if (b.empty())
                return std::nullopt;
            auto frames = r.feed(b);
            if (!frames.empty())
                return frames.front();
        }
    }
    // Sends `unit` again and again without reading, until `limit` bytes went out or
    // the peer took nothing for a second (it stopped reading). Returns the bytes sent.
    std::size_t flood(ByteView unit, std::size_t limit)
    {
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        std::size_t sent = 0;
        std::size_t at = 0;
        while (sent < limit) {
            const ssize_t n = ::send(fd_, unit.data() + at, unit.size() - at, MSG_NOSIGNAL);
            if (n > 0) {
                sent += std::size_t(n);
                at = (at + std::size_t(n)) % unit.size();
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                break;
            pollfd p { fd_, POLLOUT, 0 };
            if (::poll(&p, 1, 1000) <= 0)
                break;
        }
        return sent;
    }
    // True when the peer ends the connection within the time (end of stream or reset).
    bool endedByPeer(int timeoutMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char b[256];
        while (std::chrono::steady_clock::now() < until) {
            if (!readable(fd_, 200))
                continue;
            const ssize_t n = ::recv(fd_, b, sizeof b, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return true;
        }
        return false;
    }

private:
    int fd_;
    bool connected_ = false;
};

// Resident memory after it settles: the lowest of a few samples over about a second.
long settledRssKiB(const ModuleProcess& module)
{
    long low = module.rssKiB();
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        low = std::min(low, module.rssKiB());
    }
    return low;
}

void printFigure(const char* what, long beforeKiB, long duringKiB, long afterKiB)
{
    std::printf("[ figure   ] %s: resident memory before %.1f MiB, during %.1f MiB, after %.1f MiB\n", what,
                double(beforeKiB) / kMiB, double(duringKiB) / kMiB, double(afterKiB) / kMiB);
    std::fflush(stdout);
}

ByteBuffer repeated(const ByteBuffer& one, std::size_t times)
{
    ByteBuffer out;
    out.reserve(one.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out.insert(out.end(), one.begin(), one.end());
    return out;
}

class HostileClients : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        module_ = startOnFreePorts(offset_, {}, &why);
        ASSERT_TRUE(module_) << "no free set of ports: " << why;
    }
    bool stillAnswers()
    {
        Socket control(offset_ + 8010);
        const auto answer = control.ask(versionCheckRequest());
        return answer && answer->function == fn::ReadAnswer;
    }

    int offset_ = 0;
    std::unique_ptr<ModuleProcess> module_;
};

} // namespace

TEST_F(HostileClients, ClientsThatNeverReadLeaveTheModulesMemoryBounded)
{
    struct Case {
        const char* what;
        int port;
        ByteBuffer unit;   // sent over and over
        std::size_t limit; // at most this much in all
    };
    ByteBuffer noise(64 * 1024);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(i * 131 + 7);
    const Case cases[] = {
        { "port 8000 echo, 512 MiB offered", 8000, noise, 512u << 20 },
        { "port 8010 pipelined reads, 64 MiB offered", 8010, repeated(readActualSettingsRequest(), 4096), 64u << 20 },
    };
    for (const Case& c : cases) {
        const long before = settledRssKiB(*module_);
        Socket hog(offset_ + c.port);
        ASSERT_TRUE(hog.connected()) << c.what;
        const std::size_t sent = hog.flood(c.unit, c.limit);
        const long during = module_->rssKiB();
        // The module stops reading a peer that does not take its answers.
        EXPECT_LT(sent, c.limit) << c.what;
        EXPECT_TRUE(stillAnswers()) << c.what;
        hog.close();
        const long after = settledRssKiB(*module_);
        printFigure(c.what, before, during, after);
        std::printf("[ figure   ] %s: %.1f MiB taken before the module stopped reading\n", c.what,
                    double(sent) / (1 << 20));
        // Generous limits: the backlog per connection is a few hundred KiB.
        EXPECT_LT(during - before, 64 * kMiB) << c.what;
        EXPECT_LT(after - before, 16 * kMiB) << c.what;
    }
    EXPECT_TRUE(stillAnswers());
}

TEST_F(HostileClients, ThousandsOfIdleConnectionsWithHalfAFrameEachStaySmall)
{
    constexpr int kConnections = 3000;
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < kConnections + 100) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, kConnections + 200);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < kConnections + 100)
        GTEST_SKIP() << "not enough file descriptors for the test";
    // Each connection announces a frame of 60,000 bytes and sends only its first 200.
    const ByteBuffer big = buildFrame(fn::WriteVariables, 0, ByteBuffer(60000, 0x14));
    const ByteView start = ByteView(big).first(200);
    const long before = settledRssKiB(*module_);
    std::vector<std::unique_ptr<Socket>> idle;
    for (int i = 0; i < kConnections; ++i) {
        auto s = std::make_unique<Socket>(offset_ + 8010);
        ASSERT_TRUE(s->connected()) << i;
        ASSERT_TRUE(s->send(start));
        idle.push_back(std::move(s));
    }
    ASSERT_TRUE(stillAnswers()); // also waits until the module took them all in
    const long during = settledRssKiB(*module_);
    idle.clear();
    const long after = settledRssKiB(*module_);
    printFigure("3,000 idle connections, 200 bytes of a 60,000-byte frame each", before, during, after);
    std::printf("[ figure   ] %.1f KiB per idle connection\n", double(during - before) / kConnections);
    // A whole frame buffer each would be about 190 MiB.
    EXPECT_LT(during - before, 64 * kMiB);
    EXPECT_LT(after - before, 16 * kMiB);
    EXPECT_TRUE(stillAnswers());
}

TEST_F(HostileClients, SlowHttpClientsDoNotStopAReadBack)
{
    // A web image in the module's flash to read back.
    std::vector<CWWWFile> files(1);
    files[0].fileName = "index.html";
    const std::string page = "<p>read back</p>";
    files[0].content.assign(page.begin(), page.end());
    files[0].length = std::int32_t(page.size());
    ByteBuffer image;
    ASSERT_TRUE(buildWebImage(files, WebLayout::Standard, image).ok);
    {
        Socket flash(offset_ + 8004);
        ASSERT_TRUE(flash.ask(eraseRequest()));
        for (std::size_t k = 0; k * kUploadBlockSize < image.size(); ++k)
            ASSERT_TRUE(flash.ask(blockFrame(image, k)));
    }

    // More slow clients than the HTTP server used to have workers, each sending its
    // request one byte every half second, for up to 40 seconds.
    constexpr int kSlow = 12;
    std::vector<std::unique_ptr<Socket>> slow;
    for (int i = 0; i < kSlow; ++i) {
        slow.push_back(std::make_unique<Socket>(offset_ + 80));
        ASSERT_TRUE(slow.back()->connected());
    }
    std::atomic<bool> stop { false };
    std::thread trickle([&] {
        const std::string request = "GET /index.html HTTP/1.1\r\nHost: module\r\nX-Padding: ";
        for (int step = 0; step < 80 && !stop; ++step) {
            for (auto& s : slow) {
                const char c = step < int(request.size()) ? request[std::size_t(step)] : 'x';
                ::send(s->fd(), &c, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(700)); // the slow ones are in first

    httplib::Client http("127.0.0.1", offset_ + 80);
    http.set_connection_timeout(5, 0);
    http.set_read_timeout(30, 0); // shorter than the trickle: a read-back queued behind it fails
    const auto began = std::chrono::steady_clock::now();
    const auto res = http.Get("/index.html");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    std::printf("[ figure   ] read-back beside %d slow HTTP clients took %lld ms\n", kSlow,
                static_cast<long long>(took.count()));
    EXPECT_TRUE(res && res->status == 200 && res->body == page);

    // The slow clients are cut off once their time for a whole request is up.
    int cutOff = 0;
    for (auto& s : slow)
        cutOff += s->endedByPeer(30000) ? 1 : 0;
    stop = true;
    trickle.join();
    EXPECT_EQ(cutOff, kSlow);
    EXPECT_TRUE(stillAnswers());
}
