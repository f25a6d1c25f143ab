// The read-back's GET against a web server on loopback: the uploaded image's
// content passes the comparison however its body is framed, and a body longer
// than the content fails it, also when it comes without a length (ended by the
// close or chunked), where only the read limit shows that more was sent.
#include "cannedhttpserver.h"

#include "reflasher/engine/readback.h"
#include "reflasher/engine/readbackget.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ruvo::reflasher::test {
namespace {

std::string asText(const ByteBuffer& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string withLength(const std::string& body)
{
    return std::string("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: ")
        .append(std::to_string(body.size()))
        .append("\r\nConnection: close\r\n\r\n")
        .append(body);
}

std::string endedByTheClose(const std::string& body)
{
    return std::string("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n")
        .append(body);
}

// In chunks of 1000 bytes, the last one shorter, then the empty chunk.
std::string chunked(const std::string& body)
{
    std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n"
                      "Connection: close\r\n\r\n";
    for (std::size_t at = 0; at < body.size(); at += 1000) {
        const std::string chunk = body.substr(at, 1000);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        out.append(size).append(chunk).append("\r\n");
    }
    return out + "0\r\n\r\n";
}

TEST(ReadBackGet, OnlyTheImagesContentPassesTheComparisonHoweverItsBodyIsFramed)
{
    ByteBuffer file(3000);
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const std::string content = std::string("\x55\xAA").append(asText(file));
    ASSERT_EQ(content.size(), expectedReadBackSize(file.size()));
    const std::string oneByteMore = content + "X";
    const std::string farMore = content + std::string(50000, 'X');

    const struct {
        const char* name;
        std::string answer;
        int comparison; // compareReadBack: -1 the content, 0 a wrong length
    } cases[] = {
        {"the content with its length", withLength(content), -1},
        {"the content ended by the close", endedByTheClose(content), -1},
        {"the content chunked", chunked(content), -1},
        {"one byte more with its length", withLength(oneByteMore), 0},
        {"one byte more ended by the close", endedByTheClose(oneByteMore), 0},
        {"one byte more chunked", chunked(oneByteMore), 0},
        {"far more ended by the close", endedByTheClose(farMore), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CannedHttpServer server(c.answer);
        ASSERT_GT(server.port(), 0);
        const ReadBackResult result = getReadBack(
            "127.0.0.1", server.port(), file.size(), std::chrono::seconds(5), std::chrono::seconds(10));
        EXPECT_TRUE(result.requestOk);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(compareReadBack(result.body, file), c.comparison);
        EXPECT_LE(result.body.size(), readBackLimit(file.size()));
    }
}

} // namespace
} // namespace ruvo::reflasher::test
