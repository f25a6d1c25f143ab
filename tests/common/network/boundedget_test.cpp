// The bounded GET of the read-back and the fleet's comparison, against a server
// on loopback: a body within its limit comes whole; one that announces more, or
// sends more, or a head that does not end, is cut at once, whatever the server
// goes on to send; a server that trickles is cut by the whole exchange's bound.
#include "hostilehttp.h"

#include "common/network/blockinghttp.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

namespace ruvo::test {
namespace {

using Clock = std::chrono::steady_clock;

TEST(BoundedGet, ABodyWithinItsLimitComesWhole)
{
    httplib::Server server;
    server.Get("/page", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(std::string(100, 'p') + request.get_header_value("X-Probe"), "text/plain");
    });
    server.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
            if (offset < 300)
                sink.write(std::string(100, 'c').data(), 100);
            else
                sink.done();
            return true;
        });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    BoundedHttpClient client("127.0.0.1", port, std::chrono::seconds(5), std::chrono::seconds(20));
    const struct {
        const char* path;
        std::size_t limit;
        int status;
        std::size_t body;
        bool overLong;
    } cases[] = {
        {"/page", 102, 200, 102, false},
        {"/page", 101, 200, 0, true}, // announced one byte too many: not read at all
        {"/chunked", 300, 200, 300, false},
        {"/chunked", 250, 200, 250, true}, // no length announced: cut at the limit
        {"/missing", 1000, 404, 0, false},
        {"/page", 102, 200, 102, false}, // the client is still usable after a cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.limit));
        const BoundedAnswer answer = client.get(c.path, {{"X-Probe", "ok"}}, c.limit);
        EXPECT_TRUE(answer.answered);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body.size(), c.body);
        EXPECT_EQ(answer.overLong, c.overLong);
    }
    server.stop();
    serving.join();
}

TEST(BoundedGet, AnEndlessAnswerIsCutAtOnce)
{
    for (const auto mode : {HostileHttpServer::Mode::AnnounceHuge, HostileHttpServer::Mode::Chunked,
             HostileHttpServer::Mode::Unannounced, HostileHttpServer::Mode::EndlessHead}) {
        SCOPED_TRACE(static_cast<int>(mode));
        HostileHttpServer server(mode, std::chrono::seconds(30));
        ASSERT_TRUE(server.listen("127.0.0.1", 0));
        BoundedHttpClient client("127.0.0.1", server.port(), std::chrono::seconds(5), std::chrono::seconds(20));
        const auto start = Clock::now();
        const BoundedAnswer answer = client.get("/hex.hex", {}, 20000 + kHttpBodyMargin);
        EXPECT_TRUE(answer.answered);
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(answer.overLong);
        EXPECT_LE(answer.body.size(), 20000 + kHttpBodyMargin);
        // Cut by the limit, not by a time-out.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
        server.stop();
        EXPECT_EQ(server.requests(), 1);
        // What the server got out before the client stopped reading: the limit
        // plus what the sockets' buffers hold, not what 30 s of sending would be.
        EXPECT_LT(server.bytesSent(), 16u * 1024 * 1024);
    }
}

TEST(BoundedGet, ATrickleIsCutByTheWholeExchangesBound)
{
    HostileHttpServer server(HostileHttpServer::Mode::Trickle, std::chrono::seconds(30));
    ASSERT_TRUE(server.listen("127.0.0.1", 0));
    // Each byte comes well within the step time-out; only the whole bound ends it.
    BoundedHttpClient client("127.0.0.1", server.port(), std::chrono::seconds(5), std::chrono::seconds(2));
    const auto start = Clock::now();
    const BoundedAnswer answer = client.get("/hex.hex", {}, 1000000 + kHttpBodyMargin);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::seconds(4));
    EXPECT_TRUE(answer.answered);
    EXPECT_LT(answer.body.size(), 100u);
    // The bound covers every request of the client: a later one is not even sent.
    const BoundedAnswer later = client.get("/hex.hex", {}, 100);
    EXPECT_FALSE(later.answered);
    server.stop();
    EXPECT_EQ(server.requests(), 1);
}

TEST(RequestTarget, KeepsWhatCanStandInARequestLine)
{
    const struct {
        const char* path;
        const char* target;
    } cases[] = {
        {"/index.htm", "/index.htm"},
        {"/a b.htm", "/a%20b.htm"},
        {"/x#y", "/x%23y"},
        {"/caf\xc3\xa9", "/caf%C3%A9"},
        {"/q?a=1", "/q?a=1"},
        {"/50%25", "/50%25"},
        {"/l\r\nX: y", "/l%0D%0AX:%20y"},
        {"plain", "/plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(requestTarget(c.path), c.target) << c.path;
}

TEST(BoundedGet, NobodyListeningIsNoAnswer)
{
    HostileHttpServer server(HostileHttpServer::Mode::AnnounceHuge, std::chrono::seconds(1));
    ASSERT_TRUE(server.listen("127.0.0.1", 0));
    const int port = server.port();
    server.stop(); // the port is free again
    BoundedHttpClient client("127.0.0.1", port, std::chrono::seconds(2), std::chrono::seconds(5));
    const BoundedAnswer answer = client.get("/", {}, 100);
    EXPECT_FALSE(answer.answered);
    EXPECT_FALSE(answer.overLong);
}

} // namespace
} // namespace ruvo::test
