#pragma once
// Short HTTP exchanges with a module's web server (the firmware read-back, the
// comparison of served files). cpp-httplib blocks, so they run on a pool of
// their own: a silent server holds one thread, never the event loop.
#include "common/bytes.h"

#include <QThreadPool>

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

namespace httplib {
class Client;
}

namespace ruvo {

QThreadPool& httpThreadPool();

// Every step of an exchange (connect, write, read) is bounded by `stepTimeout`.
void limitHttpClient(httplib::Client& client, std::chrono::milliseconds stepTimeout);

// A body longer than the one expected is read this far past it, so it shows as
// longer; then reading stops.
inline constexpr std::size_t kHttpBodyMargin = 1024;

// What a GET with a bounded body brought.
struct BoundedAnswer {
    bool answered = false; // the status line and the headers came
    int status = 0;
    ByteBuffer body;       // at most the limit
    bool overLong = false; // the announced or the sent body passed the limit: reading stopped there
};

// GET `path`, reading no more than `limit` bytes of body: an answer that
// announces more is dropped at its headers, one that sends more is cut at the
// limit, and in both cases the connection ends at once.
BoundedAnswer getBounded(httplib::Client& client, const std::string& path,
    const std::multimap<std::string, std::string>& headers, std::size_t limit);

} // namespace ruvo
