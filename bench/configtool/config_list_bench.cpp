// `ruvo-config list --json` of 1,000 virtual modules against the discovery scan
// alone, in a private network lab (root):
//
//   sudo build/bin/bench_config_list [N]      (default 1000)
//
// The modules sit in 10.16.0.0/16 behind the computer's pc1 (widened from /24
// for the run). The list is the scan and then one read of each module's mask;
// the benchmark checks that every record holds every field (none shown as "?")
// and prints the wall time of the list (the program's start included) against
// the scan alone, made in this process the way the list makes it (goal: at
// most 1.2 times); both start from a thread inside the lab's computer
// namespace. Prints figures only; asserts nothing.
#include "benchoptions.h"
#include "common/logging/reporter.h"
#include "lab.h"
#include "targets/targetresolve.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// How many records lack a field or show one as unread, and the first such record.
struct Completeness {
    int records = 0;
    int incomplete = 0;
    std::string example;
};

Completeness completenessOf(const std::string& json)
{
    static const char* const kFields[] = {"mac", "ip", "mask", "type", "hardware", "firmware", "name"};
    Completeness c;
    const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(json)).array();
    c.records = static_cast<int>(list.size());
    for (const auto& entry : list) {
        const QJsonObject o = entry.toObject();
        const bool whole = std::all_of(std::begin(kFields), std::end(kFields), [&](const char* field) {
            const QJsonValue v = o[QLatin1String(field)];
            return v.isString() && !v.toString().isEmpty() && v.toString() != QLatin1String("?");
        });
        if (!whole && c.incomplete++ == 0)
            c.example = QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
    }
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    const auto counts = ruvo::bench::benchCounts(argc, argv, "bench_config_list",
        "Usage: sudo bench_config_list [N]\n"
        "\n"
        "ruvo-config list --json of N virtual modules (1,000 when not given; 1 to\n"
        "10,000) against the discovery scan alone, three rounds each, in a private\n"
        "network lab (root). Checks that every record holds every field and prints the\n"
        "times and their ratio (goal: at most 1.2). Prints figures only; asserts nothing.\n",
        ruvo::bench::CountRange {1, 10000, 1});
    if (!ruvo::lab::isRoot()) {
        std::printf("the list benchmark needs root (it runs in a network lab)\n");
        return 0;
    }
    const int count = counts.empty() ? 1000 : counts.front();

    ruvo::lab::Lab lab;
    if (!lab.up() || !lab.widenModuleSubnet()
        || !lab.startModule({"--manage-addresses", "--count", std::to_string(count), "--base-ip", "10.16.0.10",
            "--mask", "255.255.0.0"})) {
        std::printf("the lab or the virtual modules could not be set up\n");
        return 0;
    }

    // Both run from this thread inside the lab's computer namespace: the list as a
    // process started straight from here, the scan in this process.
    if (!lab.enterPcNamespace() || !ruvo::lab::threadIsInLabComputer()) {
        std::printf("not inside the lab's computer namespace; nothing sent\n");
        lab.down();
        return 0;
    }
    constexpr int kRounds = 3;
    std::vector<double> listSeconds;
    for (int round = 1; round <= kRounds; ++round) {
        const auto start = Clock::now();
        const auto r = ruvo::lab::runCommand({RUVO_CONFIG_BIN, "list", "--json"}, {"HOME=" + lab.dir()});
        listSeconds.push_back(secondsSince(start));
        const Completeness c = completenessOf(r.output.substr(0, r.output.rfind(']') + 1));
        std::printf("list   round %d: %.3f s, exit code %d, %d of %d records, %d with a field missing or unread%s%s\n",
            round, listSeconds.back(), r.exitCode, c.records, count, c.incomplete,
            c.example.empty() ? "" : ", such as ", c.example.c_str());
        if (r.exitCode != 0)
            std::printf("  standard error: %s\n", r.output.substr(r.output.rfind(']') + 1, 600).c_str());
        std::fflush(stdout);
    }

    // The scanner's trace lines go nowhere, its errors to standard error.
    ruvo::configureErrorLog(ruvo::output::Console, {}, QStringLiteral("bench_config_list"));
    ruvo::configureReporting(0, 255, false, true, QStringLiteral("bench_config_list"));
    std::vector<double> scanSeconds;
    for (int round = 1; round <= kRounds; ++round) {
        const auto start = Clock::now();
        const auto scan = ruvo::targets::scanModules({});
        scanSeconds.push_back(secondsSince(start));
        std::printf("scan   round %d: %.3f s, %zu of %d modules\n", round, scanSeconds.back(), scan.devices.size(),
            count);
        std::fflush(stdout);
    }
    lab.leavePcNamespace();
    std::printf("N=%d: list %.3f s against the scan alone %.3f s (medians): %.2f times (goal: at most 1.2)\n", count,
        median(listSeconds), median(scanSeconds), median(listSeconds) / median(scanSeconds));
    lab.down();
    return 0;
}
