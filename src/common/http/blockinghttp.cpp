/*
 * Fetches a body over HTTP with a bound on its size and on each step's time. One callback judges
 * the headers, the other collects the body, and either stops the transfer by returning false.
 */
#include "blockinghttp.h"

#include <httplib.h>

#include <algorithm>

namespace ruvo {

QThreadPool& httpThreadPool()
{
    // Not deleted at exit: the pool's destructor would wait for threads still blocked in an
    // exchange.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(32);
        return p;
    }();
    return *pool;
}

void limitHttpClient(httplib::Client& client, std::chrono::milliseconds stepTimeout)
{
    client.set_connection_timeout(stepTimeout);
    client.set_read_timeout(stepTimeout);
    client.set_write_timeout(stepTimeout);
}

BoundedAnswer getBounded(httplib::Client& client, const std::string& path,
    const std::multimap<std::string, std::string>& headers, std::size_t limit)
{
    BoundedAnswer out;
    const httplib::Headers requestHeaders(headers.begin(), headers.end());
    client.Get(
        path, requestHeaders,
        [&out, limit](const httplib::Response& response) {
            out.answered = true;
            out.status = response.status;
            if (response.has_header("Content-Length")
                && response.get_header_value<std::uint64_t>("Content-Length") > limit) {
                out.overLong = true;
                return false;
            }
            return true;
        },
        [&out, limit](const char* data, std::size_t size) {
            // The body does not pass the limit, so this cannot wrap. With a limit of 100 and 90
            // bytes held, a piece of 20 adds 10 and sets `overLong`.
            const std::size_t room = limit - out.body.size();
            out.body.insert(out.body.end(), data, data + std::min(size, room));
            if (size > room) {
                out.overLong = true;
                return false;
            }
            return true;
        });
    return out;
}

} // namespace ruvo
