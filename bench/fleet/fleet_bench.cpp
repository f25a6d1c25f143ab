// A fleet upgrade of 100 virtual modules (module firmware and web image) with
// --parallel 100, against one module upgraded alone, in a private network lab
// (root):
//
//   sudo build/bin/bench_fleet [N]
//
// Prints the wall time of the whole fleet, the time one module took alone and
// the time each module took inside the fleet run (median and slowest), and the
// ratio of the fleet's time to one module's. The goal is at most 1.5. Prints
// figures only; asserts nothing.
#include "discovery/netinterfaces.h"
#include "lab.h"
#include "virtualmodule/sample_images.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool inLabComputer()
{
    const auto list = ruvo::discovery::listInterfaceAddresses();
    if (!list)
        return false;
    std::set<std::string> names;
    for (const auto& e : *list)
        names.insert(e.name);
    return names == std::set<std::string> {"lo", "pc0", "pc1"};
}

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

struct Run {
    int exitCode = -1;
    double wallSeconds = 0;
    std::vector<double> moduleSeconds;
    int upgraded = 0;
    std::string output;
};

Run runFleet(const ruvo::lab::Lab& lab, const fs::path& dir, const std::vector<std::string>& targets, int parallel,
    const std::string& reportName)
{
    std::vector<std::string> argv {RUVO_FLEET_BIN, "--bin", (dir / "module.bin").string(), "--web",
        (dir / "site.web").string(), "--parallel", std::to_string(parallel), "--plain", "--report",
        (dir / reportName).string()};
    argv.insert(argv.end(), targets.begin(), targets.end());
    const auto start = std::chrono::steady_clock::now();
    const auto result = lab.runInPc(argv);
    Run run;
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exitCode = result.exitCode;
    run.output = result.output;
    const auto report = QJsonDocument::fromJson(QByteArray::fromStdString(readText(dir / reportName))).object();
    run.upgraded = report["upgraded"].toInt();
    for (const auto& m : report["modules"].toArray())
        run.moduleSeconds.push_back(m.toObject()["seconds"].toDouble());
    std::sort(run.moduleSeconds.begin(), run.moduleSeconds.end());
    return run;
}

std::string address(int index) { return "192.168.16." + std::to_string(100 + index); }

} // namespace

int main(int argc, char** argv)
{
    if (!ruvo::lab::isRoot()) {
        std::printf("the fleet benchmark needs root (it runs in a network lab)\n");
        return 0;
    }
    const int count = argc > 1 ? std::atoi(argv[1]) : 100;
    if (count < 1 || count > 100) {
        std::printf("N must be 1 to 100 (the modules live in 192.168.16.100 to .200)\n");
        return 0;
    }
    const fs::path dir = fs::temp_directory_path() / ("ruvo-fleet-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The virtual module's default identity (type 1.2, firmware 2.10); the image brings 2.11.
    write(dir / "module.bin", ruvo::vmod::sampleFirmware(0x00010002, {2, 5, 2, 11}, {1, 0, 1, 0}, 20000));
    write(dir / "site.web", ruvo::vmod::sampleWebImage());

    ruvo::lab::Lab lab;
    // N modules for the fleet and one more for the run alone.
    if (!lab.up() || !lab.startModule({"--count", std::to_string(count + 1), "--base-ip", address(0)})) {
        std::printf("the lab or the virtual modules could not be set up\n");
        fs::remove_all(dir);
        return 0;
    }
    const bool inside = lab.enterPcNamespace() && inLabComputer();
    lab.leavePcNamespace();
    if (!inside) {
        std::printf("not inside the lab's computer namespace; nothing sent\n");
        fs::remove_all(dir);
        return 0;
    }

    const Run alone = runFleet(lab, dir, {address(count)}, 1, "alone.json");
    std::vector<std::string> targets;
    for (int i = 0; i < count; ++i)
        targets.push_back(address(i));
    const Run fleet = runFleet(lab, dir, targets, count, "fleet.json");

    std::printf("one module alone: %.1f s wall (%.1f s in the engine), exit code %d\n", alone.wallSeconds,
        alone.moduleSeconds.empty() ? 0.0 : alone.moduleSeconds.front(), alone.exitCode);
    std::printf("fleet of %d with --parallel %d: %.1f s wall, %d upgraded, exit code %d\n", count, count,
        fleet.wallSeconds, fleet.upgraded, fleet.exitCode);
    if (!fleet.moduleSeconds.empty())
        std::printf("  each module inside the fleet: median %.1f s, slowest %.1f s\n",
            fleet.moduleSeconds[fleet.moduleSeconds.size() / 2], fleet.moduleSeconds.back());
    if (alone.wallSeconds > 0)
        std::printf("fleet time / one module's time: %.2f (goal: at most 1.5)\n", fleet.wallSeconds / alone.wallSeconds);
    if (fleet.exitCode != 0)
        std::printf("fleet output (last lines):\n%s\n",
            fleet.output.substr(fleet.output.size() > 2000 ? fleet.output.size() - 2000 : 0).c_str());
    std::fflush(stdout);
    lab.down();
    fs::remove_all(dir);
    return 0;
}
