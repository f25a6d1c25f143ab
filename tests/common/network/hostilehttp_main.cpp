// A web server whose answers never end, for the lab tests of the read limits:
//   ruvo_hostile_http --bind A.B.C.D --port P [--mode announce|chunked|unannounced|headers|trickle] [--seconds N]
// It prints "listening on PORT" once it accepts connections and ends after N
// seconds (60 by default) or on SIGTERM. Run it on loopback or in a lab namespace.
#include "hostilehttp.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }
} // namespace

int main(int argc, char** argv)
{
    std::string bind;
    int port = -1;
    int seconds = 60;
    auto mode = ruvo::test::HostileHttpServer::Mode::AnnounceHuge;
    bool ok = argc % 2 == 1; // options and their values come in pairs
    for (int i = 1; ok && i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--bind")
            bind = value;
        else if (option == "--port")
            port = std::atoi(value.c_str());
        else if (option == "--seconds")
            seconds = std::atoi(value.c_str());
        else if (option == "--mode")
            ok = ruvo::test::parseHostileMode(value, mode);
        else
            ok = false;
    }
    if (!ok || bind.empty() || port < 0 || seconds <= 0) {
        std::fprintf(stderr,
            "usage: ruvo_hostile_http --bind A.B.C.D --port P "
            "[--mode announce|chunked|unannounced|headers|trickle] [--seconds N]\n");
        return 2;
    }
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    ruvo::test::HostileHttpServer server(mode, std::chrono::seconds(seconds));
    if (!server.listen(bind, port)) {
        std::fprintf(stderr, "ruvo_hostile_http: cannot listen on %s:%d\n", bind.c_str(), port);
        return 1;
    }
    std::printf("listening on %d\n", server.port());
    std::fflush(stdout);
    while (!stopRequested && !server.over())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
    std::printf("%d requests, %llu bytes sent\n", server.requests(),
        static_cast<unsigned long long>(server.bytesSent()));
    return 0;
}
