// The bounded GET of the read-back and the fleet's comparison, against a server
// on loopback: a body within its limit comes whole; one that announces more, or
// sends more, is cut at once, whatever the server goes on to send.
#include "hostilehttp.h"

#include "common/http/blockinghttp.h"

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

    httplib::Client client("127.0.0.1", port);
    limitHttpClient(client, std::chrono::seconds(5));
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.limit));
        const BoundedAnswer answer = getBounded(client, c.path, {{"X-Probe", "ok"}}, c.limit);
        EXPECT_TRUE(answer.answered);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body.size(), c.body);
        EXPECT_EQ(answer.overLong, c.overLong);
    }
    server.stop();
    serving.join();
}

TEST(BoundedGet, AnEndlessBodyIsCutAtOnce)
{
    for (const auto mode : {HostileHttpServer::Mode::AnnounceHuge, HostileHttpServer::Mode::Chunked,
             HostileHttpServer::Mode::Unannounced}) {
        SCOPED_TRACE(static_cast<int>(mode));
        HostileHttpServer server(mode, std::chrono::seconds(30));
        ASSERT_TRUE(server.listen("127.0.0.1", 0));
        httplib::Client client("127.0.0.1", server.port());
        limitHttpClient(client, std::chrono::seconds(5));
        const auto start = Clock::now();
        const BoundedAnswer answer = getBounded(client, "/hex.hex", {}, 20000 + kHttpBodyMargin);
        EXPECT_TRUE(answer.answered);
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(answer.overLong);
        EXPECT_LE(answer.body.size(), 20000 + kHttpBodyMargin);
        // Cut by the limit, not by a time-out.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
        server.stop();
        EXPECT_EQ(server.requests(), 1);
    }
}

TEST(BoundedGet, NobodyListeningIsNoAnswer)
{
    HostileHttpServer server(HostileHttpServer::Mode::AnnounceHuge, std::chrono::seconds(1));
    ASSERT_TRUE(server.listen("127.0.0.1", 0));
    const int port = server.port();
    server.stop(); // the port is free again
    httplib::Client client("127.0.0.1", port);
    limitHttpClient(client, std::chrono::seconds(2));
    const BoundedAnswer answer = getBounded(client, "/", {}, 100);
    EXPECT_FALSE(answer.answered);
    EXPECT_FALSE(answer.overLong);
}

} // namespace
} // namespace ruvo::test
