/*
 * Answers GET requests from the web image of the module whose address the client connected to. The
 * constructor registers one handler for every path; start() binds the port and gives the server a
 * thread of its own, and stop() ends both. The handler runs on the HTTP server's threads, so it
 * finds the module and fetches the entry under the ModuleServer's mutex, then builds the response
 * after releasing it.
 */
#include "http_service.h"

#include "http_deadline.h"
#include "module_server.h"

#include <httplib.h>

#include <QHostAddress>

namespace ruvo::vmod {

std::string contentTypeFor(const std::string& path)
{
    // The extension is whatever follows the last dot, compared case-sensitively: "/a/logo.png"
    // gives "png", while an unlisted ending falls through to the binary type.
    const auto dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    if (ext == "html" || ext == "htm")
        return "text/html";
    if (ext == "css")
        return "text/css";
    if (ext == "js")
        return "application/javascript";
    if (ext == "gif")
        return "image/gif";
    if (ext == "png")
        return "image/png";
    if (ext == "jpg" || ext == "jpeg")
        return "image/jpeg";
    if (ext == "txt")
        return "text/plain";
    return "application/octet-stream";
}

// One module gets 17 workers; from 48 modules on, the cap of 64 applies.
HttpService::HttpService(ModuleServer& modules)
    : modules_(modules)
    , server_(std::make_unique<DeadlineHttpServer>(std::min<std::size_t>(64, 16 + modules.moduleCount()),
                                                   std::chrono::milliseconds(kRequestDeadlineMs)))
{
    // Every path, line breaks included ("." alone would not match them).
    server_->Get(R"([\s\S]*)", [this](const httplib::Request& req, httplib::Response& res) {
        // The upgrader's client may send a header line behind the path (encoded in it); the path ends there.
        const std::string path = req.path.substr(0, req.path.find_first_of("\r\n"));
        std::optional<ByteBuffer> content;
        {
            std::lock_guard lock(modules_.stateMutex());
            VirtualModule* m = modules_.moduleAt(QHostAddress(QString::fromStdString(req.local_addr)));
            if (!m) {
                res.status = 404;
                return;
            }
            if (!m->available()) {
                res.status = 503;
                return;
            }
            content = m->servedEntry(path);
            if (!content && path == "/")
                content = m->webEntry("/index.html");
            if (!content && path == "/")
                content = m->webEntry("/index.htm");
        }
        if (!content) {
            res.status = 404;
            res.set_content("Not found", "text/plain");
            return;
        }
        res.status = 200;
        res.set_content(std::string(content->begin(), content->end()), contentTypeFor(path));
    });
}

HttpService::~HttpService()
{
    // Destroying a std::thread that is still joinable would terminate the program.
    stop();
}

bool HttpService::start(const std::string& bindAddress, int port)
{
    if (!server_->bind_to_port(bindAddress, port))
        return false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return true;
}

void HttpService::stop()
{
    // No thread exists if start() failed or was not called, and a joined one is no longer
    // joinable, so repeated calls do nothing.
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

} // namespace ruvo::vmod
