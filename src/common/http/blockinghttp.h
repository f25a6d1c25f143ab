#pragma once
// Short HTTP exchanges with a module's web server (the firmware read-back, the
// comparison of served files). cpp-httplib blocks, so they run on a pool of
// their own: a silent server holds one thread, never the event loop.
#include <QThreadPool>

#include <chrono>
#include <string>

namespace httplib {
class Client;
}

namespace ruvo {

QThreadPool& httpThreadPool();

// Every step of an exchange (connect, write, read) is bounded by `stepTimeout`.
void limitHttpClient(httplib::Client& client, std::chrono::milliseconds stepTimeout);

} // namespace ruvo
