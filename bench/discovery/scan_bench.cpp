// How many of N virtual modules one discovery scan lists, and how long the scan
// takes, for N = 10, 100 and 1,000. Runs in a private network lab (root):
//
//   sudo build/bin/bench_discovery_scan [N...]
//
// The modules sit in 10.16.0.0/16 behind the computer's pc1 (widened from /24
// for this run), so all of them answer the datagram sent out of pc1. Prints
// figures only; asserts nothing.
#include "benchoptions.h"
#include "discovery/scanner.h"
#include "lab.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ruvo::discovery;

namespace {

void runFor(int count)
{
    ruvo::lab::Lab lab;
    if (!lab.up() || !lab.widenModuleSubnet()) {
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
    if (!lab.enterPcNamespace() || !ruvo::lab::threadIsInLabComputer()) {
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
    auto counts = ruvo::bench::benchCounts(argc, argv, "bench_discovery_scan",
        "Usage: sudo bench_discovery_scan [N...]\n"
        "\n"
        "How many of N virtual modules (10, 100 and 1,000 when no N is given; 1 to\n"
        "10,000) one discovery scan lists, and how long it takes, three rounds each, in\n"
        "a private network lab (root). Prints figures only; asserts nothing.\n",
        ruvo::bench::CountRange {1, 10000});
    if (!ruvo::lab::isRoot()) {
        std::printf("the scan benchmark needs root (it runs in a network lab)\n");
        return 0;
    }
    if (counts.empty())
        counts = { 10, 100, 1000 };
    for (int n : counts)
        runFor(n);
    return 0;
}
