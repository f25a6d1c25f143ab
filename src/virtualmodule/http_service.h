#pragma once
// Port 80: each module serves the entries of the web image in its flash, by
// path. Runs on its own thread and reads the modules under the server's mutex.
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace ruvo::vmod {

class ModuleServer;

class HttpService {
public:
    explicit HttpService(ModuleServer& modules);
    ~HttpService();

    // Binds the port and starts serving; false when the port cannot be bound.
    bool start(const std::string& bindAddress, int port);
    void stop();

private:
    ModuleServer& modules_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};

// The content type a browser expects for a path, by its extension.
std::string contentTypeFor(const std::string& path);

} // namespace ruvo::vmod
