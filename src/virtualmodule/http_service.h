#pragma once
// Port 80: each module serves the entries of the web image in its flash, by
// path. Runs on its own threads and reads the modules under the server's mutex;
// there are enough workers for the modules, and a request that does not arrive
// whole within kRequestDeadline is cut off, so slow clients cannot hold them all.
#include <memory>
#include <string>
#include <thread>

namespace ruvo::vmod {

class DeadlineHttpServer;
class ModuleServer;

class HttpService {
public:
    static constexpr int kRequestDeadlineMs = 10000;

    explicit HttpService(ModuleServer& modules);
    ~HttpService();

    // Binds the port and starts serving; false when the port cannot be bound.
    bool start(const std::string& bindAddress, int port);
    void stop();

private:
    ModuleServer& modules_;
    std::unique_ptr<DeadlineHttpServer> server_;
    std::thread thread_;
};

// The content type a browser expects for a path, by its extension.
std::string contentTypeFor(const std::string& path);

} // namespace ruvo::vmod
