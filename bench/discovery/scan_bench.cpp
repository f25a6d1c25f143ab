// How many of N virtual modules one discovery scan lists, and how long the scan
// takes, for N = 10, 100 and 1,000. Runs in a private network lab (root):
//
//   sudo build/bin/bench_discovery_scan [N...]
//
// The modules sit in 10.16.0.0/16 behind the computer's pc1 (widened from /24
// for this run), so all of them answer the datagram sent out of pc1. Prints
// figures only; asserts nothing.
#include "discovery/scanner.h"
#include "lab.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace ruvo::discovery;

namespace {

bool inLabComputer()
{
    const auto list = listInterfaceAddresses();
    if (!list)
        return false;
    std::set<std::string> names;
    for (const auto& e : *list)
        names.insert(e.name);
    return names == std::set<std::string> { "lo", "pc0", "pc1" };
}

bool widenModuleSubnet(const ruvo::lab::Lab& lab)
{
    const std::vector<std::vector<std::string>> pc {
        { "ip", "addr", "del", "10.16.0.5/24", "dev", "pc1" },
        { "ip", "addr", "add", "10.16.0.5/16", "dev", "pc1" },
    };
    const std::vector<std::vector<std::string>> mod {
        { "ip", "addr", "del", "10.16.0.1/24", "dev", "m1" },
        { "ip", "addr", "add", "10.16.0.1/16", "dev", "m1" },
    };
    for (const auto& c : pc)
        if (lab.runInPc(c).exitCode != 0)
            return false;
    for (const auto& c : mod)
        if (lab.runInMod(c).exitCode != 0)
            return false;
    return true;
}

void runFor(int count)
{
    ruvo::lab::Lab lab;
    if (!lab.up() || !widenModuleSubnet(lab)) {
        std::printf("N=%d: the lab could not be set up\n", count);
        return;
    }
    // The modules add their own addresses inside the lab's modules namespace.
    const std::vector<std::string> options { "--manage-addresses", "--count", std::to_string(count), "--base-ip",
        "10.16.0.10", "--mask", "255.255.0.0" };
    if (!lab.startModule(options)) {
        std::printf("N=%d: the virtual modules did not start\n", count);
        return;
    }
    if (!lab.enterPcNamespace() || !inLabComputer()) {
        lab.leavePcNamespace();
        std::printf("N=%d: not inside the lab's computer namespace; nothing sent\n", count);
        return;
    }
    VRKCScanVarnokDevice scanner(500);
    int errors = 0;
    scanner.setReportSink([&errors](const Report& r) { errors += r.level == -1; });
    for (int round = 1; round <= 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = scanner.scanVarnokDevice();
        const auto ms
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        std::printf("N=%-5d round %d: listed %zu of %d in %lld ms (2 interfaces x 500 ms wait)%s\n", count, round,
            scanner.deviceList().size(), count, static_cast<long long>(ms), ok ? "" : ", scan reported a failure");
        std::fflush(stdout);
    }
    if (errors)
        std::printf("N=%d: %d error reports\n", count, errors);
    lab.down();
}

} // namespace

int main(int argc, char** argv)
{
    if (!ruvo::lab::isRoot()) {
        std::printf("the scan benchmark needs root (it runs in a network lab)\n");
        return 0;
    }
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = { 10, 100, 1000 };
    for (int n : counts)
        runFor(n);
    return 0;
}
