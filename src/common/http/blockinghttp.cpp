#include "blockinghttp.h"

#include <httplib.h>

namespace ruvo {

QThreadPool& httpThreadPool()
{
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

} // namespace ruvo
