// ruvo-module: serves one or many virtual modules on the ports of a real one.
#include "address_manager.h"
#include "common/start/commandline.h"
#include "common/start/eventdispatcher.h"
#include "common/start/programversion.h"
#include "common/start/runtimefolder.h"
#include "http_service.h"
#include "module_server.h"
#include "options.h"

#include <QCoreApplication>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>

namespace {

std::atomic<bool> stopRequested { false };

extern "C" void onStopSignal(int)
{
    stopRequested = true;
}

// Every module listens on three ports of its own, and each connection takes a
// descriptor too: many modules need more than the usual soft limit.
void raiseDescriptorLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A start that failed: the log line, and the reason where a person looks.
int startFailed(const std::string& reason, int port)
{
    std::string text = "cannot start: " + reason;
    if (port > 0 && port < 1024 && ::geteuid() != 0)
        text += " (ports below 1024 need root or the CAP_NET_BIND_SERVICE capability, or a lower "
                "net.ipv4.ip_unprivileged_port_start; --port-offset N moves every port)";
    ruvo::vmod::logLine(text);
    std::cerr << "ruvo-module: " << text << "\n";
    return 1;
}

std::int64_t monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv)
{
    using namespace ruvo::vmod;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (ruvo::start::asksForVersion(args, optionTakesValue)) {
        std::cout << ruvo::programVersionText("ruvo-module");
        return 0;
    }
    if (ruvo::start::asksForHelp(args, optionTakesValue)) {
        std::cout << usageText();
        return 0;
    }
    std::string error;
    auto options = parseOptions(args, error);
    if (!options) {
        std::cerr << ruvo::start::refusalText("ruvo-module", error, "(see ruvo-module --help)");
        return ruvo::start::kExitRefused;
    }
    if (options->help) { // "help" in a configuration file
        std::cout << usageText();
        return 0;
    }

    raiseDescriptorLimit();
    ruvo::providePrivateRuntimeFolder();
    ruvo::preferQtsOwnEventDispatcher(); // three listening ports per module, and their connections
    QCoreApplication app(argc, argv);
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGPIPE, SIG_IGN); // a peer that went away is no reason to stop
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, &app, [] {
        if (stopRequested)
            QCoreApplication::quit();
    });
    stopPoll.start(100);

    const bool inLab = inNamedNetworkNamespace();
    ProgramOptions& program = *options;
    if (!program.bindGiven && !inLab) {
        // On the machine's own network the real tools would take it for a module.
        program.bindAddress = "127.0.0.1";
        logLine("not inside a lab namespace: listening on 127.0.0.1 only (--bind chooses another address)");
        const bool anyOnLoopback = std::any_of(program.modules.begin(), program.modules.end(),
            [](const ModuleConfig& m) { return ipText(m.ip) == "127.0.0.1"; });
        if (!anyOnLoopback)
            logLine("no module has the address 127.0.0.1, so none answers on TCP; for a quick try: "
                    "ruvo-module --ip 127.0.0.1 --port-offset 20000");
    }
    bool manage = options->manageAddresses == AddressMode::On;
    if (options->manageAddresses == AddressMode::Auto && geteuid() == 0) {
        // Never touch the machine's own network by default: only inside a named namespace (a lab).
        manage = inLab;
        if (!manage)
            logLine("addresses are not managed outside a named network namespace (--manage-addresses forces it)");
    }

    AddressManager addresses;
    ModuleServer server(*options, monotonicMs);
    if (manage) {
        std::vector<std::pair<Ip4, Ip4>> list;
        for (const auto& m : options->modules)
            list.emplace_back(m.ip, m.mask);
        const std::size_t added = addresses.addAll(list);
        logLine("added " + std::to_string(added) + " module addresses");
        server.setMoveHandler([&addresses](const AddressMove& move) { addresses.move(move.from, move.to, move.mask); });
    }

    QString bindError;
    if (!server.start(bindError))
        return startFailed(bindError.toStdString(), 0);
    HttpService http(server);
    if (!http.start(options->bindAddress, options->ports.http))
        return startFailed("HTTP port " + std::to_string(options->ports.http) + " on " + options->bindAddress
                + " cannot be bound", options->ports.http);
    for (const auto& m : options->modules) {
        logLine("module " + ipText(m.ip) + ": type " + std::to_string(m.type >> 16) + "." + std::to_string(m.type & 0xFFFF)
                + ", version word " + versionBytesText(m.version) + ", " + std::to_string(m.i2cDevices.size())
                + " I2C devices" + (m.faults.any() ? ", with faults" : ""));
        if (options->modules.size() > 20 && &m - options->modules.data() >= 9) {
            logLine("... and " + std::to_string(options->modules.size() - 10) + " more modules");
            break;
        }
    }
    std::printf("ready %zu\n", options->modules.size());
    std::fflush(stdout);

    const int rc = app.exec();
    http.stop();
    addresses.removeAll();
    logLine("stopped");
    return rc;
}
