#include "http_service.h"

#include "module_server.h"

#include <httplib.h>

#include <QHostAddress>

namespace ruvo::vmod {

std::string contentTypeFor(const std::string& path)
{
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

HttpService::HttpService(ModuleServer& modules)
    : modules_(modules)
    , server_(std::make_unique<httplib::Server>())
{
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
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
            content = m->webEntry(req.path);
            if (!content && req.path == "/")
                content = m->webEntry("/index.html");
            if (!content && req.path == "/")
                content = m->webEntry("/index.htm");
        }
        if (!content) {
            res.status = 404;
            res.set_content("Not found", "text/plain");
            return;
        }
        res.status = 200;
        res.set_content(std::string(content->begin(), content->end()), contentTypeFor(req.path));
    });
}

HttpService::~HttpService()
{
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
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

} // namespace ruvo::vmod
