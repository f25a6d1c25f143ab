// Fleet upgrades of 100 and of 1,000 virtual modules (module firmware and web
// image, --parallel N), each against one module upgraded alone in the same lab,
// in private network labs (root):
//
//   sudo build/bin/bench_fleet [N...]        (default: 100 1000)
//
// One ruvo-module process serves the N modules and the one upgraded alone; the
// modules sit in 10.16.0.0/16 behind the computer's pc1 (widened from /24 for
// the run). For each N it prints the wall time of the fleet against the module
// alone (goal: 100 modules at most 1.5 times, 1,000 at most 2 times), the
// fleet's peak memory (goal for 1,000: at most 256 MiB), how many the fleet
// reported upgraded, and how many run the new firmware when every module's
// version is read back by a discovery scan of its own, and what `--scan` lists.
// Prints figures only; asserts nothing.
#include "discovery/requests.h"
#include "benchoptions.h"
#include "discovery/scanner.h"
#include "lab.h"
#include "virtualmodule/sample_images.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kNewFirmware = "2.11";

void write(const fs::path& path, const ruvo::ByteBuffer& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The n-th address after 10.16.0.10.
std::string address(int index)
{
    in_addr a {};
    a.s_addr = htonl(ntohl(::inet_addr("10.16.0.10")) + static_cast<std::uint32_t>(index));
    return ::inet_ntoa(a);
}


struct Run {
    int exitCode = -1;
    double wallSeconds = 0;
    long peakKiB = 0; // the fleet process's largest resident set
    double cpuSeconds = 0; // the fleet process's user and system time
    int upgraded = 0;
    std::vector<double> moduleSeconds;
    std::string output;
};

// The fleet in the computer's namespace: "ip netns exec" becomes the fleet
// itself, so wait4 gives the fleet's own peak memory.
Run runFleet(const ruvo::lab::Lab& lab, const fs::path& dir, const std::vector<std::string>& options,
    const std::string& reportName)
{
    std::vector<std::string> argv {"ip", "netns", "exec", lab.name() + "-pc", RUVO_FLEET_BIN, "--bin",
        (dir / "module.bin").string(), "--web", (dir / "site.web").string(), "--plain", "--report",
        (dir / reportName).string()};
    argv.insert(argv.end(), options.begin(), options.end());
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    const std::string outPath = (dir / (reportName + ".out")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return run;
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = usage.ru_maxrss;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.output = readText(outPath);
    const auto report = QJsonDocument::fromJson(QByteArray::fromStdString(readText(dir / reportName))).object();
    run.upgraded = report["upgraded"].toInt();
    for (const auto& m : report["modules"].toArray())
        run.moduleSeconds.push_back(m.toObject()["seconds"].toDouble());
    std::sort(run.moduleSeconds.begin(), run.moduleSeconds.end());
    return run;
}

// Every module's firmware version, read back by discovery (the scanner's own
// request and decoding, not the fleet's), out of pc1; a few scans, merged.
int modulesAtNewFirmware(ruvo::lab::Lab& lab, const std::set<std::string>& targets)
{
    if (!lab.enterPcNamespace() || !ruvo::lab::threadIsInLabComputer()) {
        lab.leavePcNamespace();
        return -1;
    }
    std::set<std::string> upgraded;
    std::set<std::string> seen;
    for (int scan = 0; scan < 3 && seen.size() < targets.size(); ++scan) {
        ruvo::discovery::VRKCScanVarnokDevice scanner(1000);
        scanner.setReportSink([](const ruvo::discovery::Report&) {});
        scanner.sendBroadcast_Add({10, 16, 0, 5}, ruvo::discovery::discoveryRequest());
        for (const auto& d : scanner.deviceList()) {
            if (!targets.count(d->ipAddress))
                continue;
            seen.insert(d->ipAddress);
            if (d->fwVersionText == kNewFirmware)
                upgraded.insert(d->ipAddress);
        }
    }
    lab.leavePcNamespace();
    if (seen.size() < targets.size())
        std::printf("  (discovery heard %zu of the %zu modules)\n", seen.size(), targets.size());
    return static_cast<int>(upgraded.size());
}

void printTail(const std::string& output)
{
    std::printf("fleet output (last lines):\n%s\n", output.substr(output.size() > 2000 ? output.size() - 2000 : 0).c_str());
}

// User and system time of the virtual module process so far (the lab keeps its
// process id), in seconds; -1 when it cannot be read.
double moduleCpuSeconds(const ruvo::lab::Lab& lab)
{
    std::string pid;
    std::ifstream(lab.dir() + "/pids") >> pid;
    const std::string stat = readText("/proc/" + pid + "/stat");
    const auto close = stat.rfind(')');
    if (pid.empty() || close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i)
        if (i == 14 || i == 15)
            ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The machine's load over the last minute: the benchmark shares its cores.
std::string loadAverage()
{
    std::string text = readText("/proc/loadavg");
    return text.substr(0, text.find(' '));
}

void runFor(int count, const fs::path& dir)
{
    ruvo::lab::Lab lab;
    // N modules for the fleet and one more for the run alone.
    if (!lab.up() || !lab.widenModuleSubnet()
        || !lab.startModule({"--manage-addresses", "--count", std::to_string(count + 1), "--base-ip", address(0),
            "--mask", "255.255.0.0"})) {
        std::printf("N=%d: the lab or the virtual modules could not be set up\n", count);
        return;
    }
    const bool inside = lab.enterPcNamespace() && ruvo::lab::threadIsInLabComputer();
    lab.leavePcNamespace();
    if (!inside) {
        std::printf("N=%d: not inside the lab's computer namespace; nothing sent\n", count);
        return;
    }

    const std::string loadBefore = loadAverage();
    const Run alone = runFleet(lab, dir, {address(count)}, "alone.json");
    std::string targetList;
    std::set<std::string> targets;
    for (int i = 0; i < count; ++i) {
        targetList += address(i) + "\n";
        targets.insert(address(i));
    }
    std::ofstream(dir / "targets.txt") << targetList;
    const double moduleCpuBefore = moduleCpuSeconds(lab);
    const Run fleet
        = runFleet(lab, dir, {"--parallel", std::to_string(count), "--targets", (dir / "targets.txt").string()},
            "fleet.json");
    const double moduleCpu = moduleCpuSeconds(lab) - moduleCpuBefore;
    const int readBack = modulesAtNewFirmware(lab, targets);
    // Discovery of the whole fleet, as an engineer would start: --scan, here as a dry run.
    const Run scan = runFleet(lab, dir, {"--scan", "--adapter", "10.16.0.5", "--dry-run"}, "scan.json");
    const auto found = scan.output.find("Discovery found ");

    std::printf("N=%d: one module alone: %.1f s wall (%.1f s in its engine), exit code %d\n", count,
        alone.wallSeconds, alone.moduleSeconds.empty() ? 0.0 : alone.moduleSeconds.front(), alone.exitCode);
    std::printf("N=%d: fleet with --parallel %d: %.1f s wall, %.1f s of CPU, peak memory %.1f MiB, %d upgraded, "
                "exit code %d\n",
        count, count, fleet.wallSeconds, fleet.cpuSeconds, static_cast<double>(fleet.peakKiB) / 1024.0,
        fleet.upgraded, fleet.exitCode);
    std::printf("N=%d:   the virtual modules' process meanwhile: %.1f s of CPU\n", count, moduleCpu);
    if (!fleet.moduleSeconds.empty())
        std::printf("N=%d:   each module inside the fleet: median %.1f s, slowest %.1f s\n", count,
            fleet.moduleSeconds[fleet.moduleSeconds.size() / 2], fleet.moduleSeconds.back());
    std::printf("N=%d: versions read back by discovery: %d of %d at %s\n", count, readBack, count, kNewFirmware);
    std::printf("N=%d: --scan: %s", count,
        found == std::string::npos ? "no discovery line\n"
                                   : scan.output.substr(found, scan.output.find('\n', found) - found + 1).c_str());
    if (alone.wallSeconds > 0)
        std::printf("N=%d: fleet time / one module's time: %.2f (goal: at most %s)\n", count,
            fleet.wallSeconds / alone.wallSeconds, count > 100 ? "2" : "1.5");
    if (count > 100)
        std::printf("N=%d: peak memory goal: at most 256 MiB\n", count);
    std::printf("N=%d: load average of the machine: %s before, %s after\n", count, loadBefore.c_str(),
        loadAverage().c_str());
    if (fleet.exitCode != 0)
        printTail(fleet.output);
    std::fflush(stdout);
    lab.down();
}

} // namespace

int main(int argc, char** argv)
{
    auto counts = ruvo::bench::benchCounts(argc, argv, "bench_fleet",
        "Usage: sudo bench_fleet [N...]\n"
        "\n"
        "Fleet upgrades of N virtual modules (100 and 1,000 when no N is given; 1 to\n"
        "1,000) with a firmware and a web image, --parallel N, each against one module\n"
        "upgraded alone, in private network labs (root). Prints the wall times and\n"
        "their ratio, the fleet's CPU time and peak memory and how many modules run\n"
        "the new firmware afterwards. Prints figures only; asserts nothing.\n",
        ruvo::bench::CountRange {1, 1000});
    if (!ruvo::lab::isRoot()) {
        std::printf("the fleet benchmark needs root (it runs in a network lab)\n");
        return 0;
    }
    if (counts.empty())
        counts = {100, 1000};
    const fs::path dir = fs::temp_directory_path() / ("ruvo-fleet-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The virtual module's default identity (type 1.2, firmware 2.10); the image brings 2.11.
    write(dir / "module.bin", ruvo::vmod::sampleFirmware(0x00010002, {2, 5, 2, 11}, {1, 0, 1, 0}, 20000));
    write(dir / "site.web", ruvo::vmod::sampleWebImage());
    for (int count : counts)
        runFor(count, dir);
    fs::remove_all(dir);
    return 0;
}
