#pragma once
// An HTTP server whose connections carry one request each, and that request must
// arrive whole within a deadline: a client that trickles its request byte by byte
// is cut off instead of holding a worker thread for ever.
#include <httplib.h>

#include <chrono>

namespace ruvo::vmod {

class DeadlineHttpServer : public httplib::Server {
public:
    // `workers` threads serve the connections; each request must be in within `deadline`.
    DeadlineHttpServer(std::size_t workers, std::chrono::milliseconds deadline);

private:
    bool process_and_close_socket(socket_t sock) override;

    std::chrono::milliseconds deadline_;
};

} // namespace ruvo::vmod
