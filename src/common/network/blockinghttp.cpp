#include "common/network/blockinghttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>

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

std::string requestTarget(const std::string& path)
{
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    if (out.empty() || out.front() != '/')
        out.insert(out.begin(), '/');
    return out;
}

namespace {

// libcurl's global set-up, once per process, before the first handle.
void initialiseCurl()
{
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

// The state of one GET, which the callbacks fill.
struct Exchange {
    CURL* easy = nullptr;
    std::size_t limit = 0;
    std::size_t headBytes = 0;
    BoundedAnswer answer;

    void takeStatus()
    {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        if (code > 0) {
            answer.answered = true;
            answer.status = static_cast<int>(code);
        }
    }
};

// Called once per head line; returning less than the line's size ends the transfer.
std::size_t onHeadLine(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    exchange.headBytes += bytes;
    exchange.takeStatus();
    if (exchange.headBytes > kHttpHeadLimit) {
        exchange.answer.overLong = true;
        return 0;
    }
    const bool endOfHead = bytes <= 2 && (bytes == 0 || data[0] == '\r' || data[0] == '\n');
    if (endOfHead) {
        curl_off_t announced = -1;
        curl_easy_getinfo(exchange.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0 && static_cast<std::uint64_t>(announced) > exchange.limit) {
            exchange.answer.overLong = true;
            return 0;
        }
    }
    return bytes;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    ByteBuffer& body = exchange.answer.body;
    const std::size_t room = exchange.limit - body.size();
    body.insert(body.end(), data, data + std::min(bytes, room));
    if (bytes > room) {
        exchange.answer.overLong = true;
        return 0;
    }
    return bytes;
}

} // namespace

struct BoundedHttpClient::Handle {
    CURL* easy = nullptr;
    ~Handle()
    {
        if (easy)
            curl_easy_cleanup(easy);
    }
};

BoundedHttpClient::BoundedHttpClient(const std::string& host, int port, std::chrono::milliseconds stepTimeout,
    std::chrono::milliseconds wholeTimeout)
    : handle_(std::make_unique<Handle>())
    , origin_("http://" + host + ":" + std::to_string(port))
    , stepTimeout_(stepTimeout)
    , end_(std::chrono::steady_clock::now() + wholeTimeout)
{
    initialiseCurl();
    handle_->easy = curl_easy_init();
}

BoundedHttpClient::~BoundedHttpClient() = default;

BoundedAnswer BoundedHttpClient::get(const std::string& path,
    const std::multimap<std::string, std::string>& headers, std::size_t limit)
{
    using namespace std::chrono;
    CURL* easy = handle_->easy;
    // libcurl may end a transfer at its time-out a little before the bound:
    // what remains then is too little for another request.
    const auto left = duration_cast<milliseconds>(end_ - steady_clock::now());
    if (!easy || left < milliseconds(100))
        return {};

    Exchange exchange;
    exchange.easy = easy;
    exchange.limit = limit;
    curl_slist* requestHeaders = nullptr;
    for (const auto& [name, value] : headers)
        requestHeaders = curl_slist_append(requestHeaders, (name + ": " + value).c_str());

    const std::string url = origin_ + requestTarget(path);
    const long stepMs = static_cast<long>(stepTimeout_.count());
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
    // A module is reached directly: a proxy named in the environment is not asked.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, requestHeaders);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, stepMs);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, (stepMs + 999) / 1000));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeadLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);

    // What came is in the exchange, whatever the outcome; a transfer that was cut
    // or failed closes its connection, so the next request opens a new one.
    curl_easy_perform(easy);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(requestHeaders);
    return std::move(exchange.answer);
}

} // namespace ruvo
