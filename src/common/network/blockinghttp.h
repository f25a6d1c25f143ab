#pragma once
// Short HTTP exchanges with a module's web server (the firmware read-back, the
// comparison of served files). They block, so they run on a pool of their own:
// a silent server holds one thread, never the event loop.
#include "common/core/bytes.h"

#include <QThreadPool>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace ruvo {

QThreadPool& httpThreadPool();

// A body longer than the one expected is read this far past it, so it shows as
// longer; then reading stops.
inline constexpr std::size_t kHttpBodyMargin = 1024;

// A module's answer head (status line and header lines) is a few hundred bytes;
// one that goes past this is not read further.
inline constexpr std::size_t kHttpHeadLimit = 16 * 1024;

// What a GET with a bounded body brought.
struct BoundedAnswer {
    bool answered = false; // the status line came
    int status = 0;
    ByteBuffer body;       // at most the limit
    bool overLong = false; // the head, or the announced or the sent body, passed its limit: reading stopped there
};

// GETs to one module's web server, over one kept connection. Connecting and
// each silence while reading are bounded by `stepTimeout`; all the requests of
// one client together by `wholeTimeout`, counted from its construction, so a
// server that trickles its answer cannot hold a thread for long either.
class BoundedHttpClient {
public:
    BoundedHttpClient(const std::string& host, int port, std::chrono::milliseconds stepTimeout,
        std::chrono::milliseconds wholeTimeout);
    ~BoundedHttpClient();
    BoundedHttpClient(const BoundedHttpClient&) = delete;
    BoundedHttpClient& operator=(const BoundedHttpClient&) = delete;

    // GET `path`, reading no more than kHttpHeadLimit bytes of head and `limit`
    // bytes of body: an answer that announces more is dropped at its head, one
    // that sends more is cut at the limit, and in both cases the connection
    // ends at once.
    BoundedAnswer get(const std::string& path, const std::multimap<std::string, std::string>& headers,
        std::size_t limit);

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::string origin_;
    std::chrono::milliseconds stepTimeout_;
    std::chrono::steady_clock::time_point end_;
};

// The path as it goes into the request line: bytes that cannot stand there
// (controls, spaces, '#', non-ASCII) are percent-encoded; the rest is kept.
std::string requestTarget(const std::string& path);

} // namespace ruvo
