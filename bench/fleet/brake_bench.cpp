// The error budget's cost: a sound fleet of N virtual modules (100 by default)
// upgraded with --max-failed 5% against the same fleet without it, in a private
// network lab (root):
//
//   sudo build/bin/bench_fleet_brake [N]
//
// Every run upgrades every module (--force: the same firmware and web image
// again), all N at once. The runs alternate (without, with, with, without), so
// that a machine growing busier weighs on both alike. Prints each run's wall
// time and the ratio of the sums (goal: at most 1.05). Prints figures only;
// asserts nothing.
#include "benchoptions.h"
#include "lab.h"
#include "virtualmodule/sample_images.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kMaxModules = 240; // 10.16.0.10 and up, in the lab's 10.16.0.0/24

const char* const kUsage = R"(bench_fleet_brake: the cost of ruvo-fleet's error budget (--max-failed).

Usage: bench_fleet_brake [N]        (root: it runs in a private network lab)
       bench_fleet_brake --help

Upgrades N sound virtual modules (100 by default, 1 to 240), all at once,
with --max-failed 5% and without it, twice each, and prints the wall time of
each run and the ratio (goal: at most 1.05). Prints figures only.
)";

void write(const fs::path& path, const ruvo::ByteBuffer& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Timed {
    double seconds = 0;
    int exitCode = -1;
    int upgraded = 0;
};

Timed upgrade(const ruvo::lab::Lab& lab, const fs::path& dir, int count, bool budget)
{
    std::vector<std::string> argv {RUVO_FLEET_BIN, "--bin", (dir / "module.bin").string(), "--web",
        (dir / "site.web").string(), "--force", "--plain", "--parallel", std::to_string(count), "--targets",
        (dir / "targets.txt").string(), "--report", (dir / "report.json").string()};
    if (budget)
        argv.insert(argv.end(), {"--max-failed", "5%"});
    const auto start = std::chrono::steady_clock::now();
    const ruvo::lab::CommandResult r = lab.runInPc(argv);
    Timed t;
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.exitCode = r.exitCode;
    t.upgraded = QJsonDocument::fromJson(QByteArray::fromStdString(ruvo::lab::readText((dir / "report.json").string())))
                     .object()["upgraded"]
                     .toInt();
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> counts
        = ruvo::bench::benchCounts(argc, argv, "bench_fleet_brake", kUsage, ruvo::bench::CountRange {1, kMaxModules, 1});
    const int count = counts.empty() ? 100 : counts.front();
    if (!ruvo::lab::isRoot()) {
        std::printf("the fleet brake benchmark needs root (it runs in a network lab)\n");
        return 0;
    }
    const fs::path dir = fs::temp_directory_path() / ("ruvo-fleet-brake-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The virtual module's default identity (type 1.2, firmware 2.10); the image brings 2.11.
    write(dir / "module.bin", ruvo::vmod::sampleFirmware(0x00010002, {2, 5, 2, 11}, {1, 0, 1, 0}, 20000));
    write(dir / "site.web", ruvo::vmod::sampleWebImage());
    std::string targets;
    for (int i = 0; i < count; ++i)
        targets += "10.16.0." + std::to_string(10 + i) + "\n";
    std::ofstream(dir / "targets.txt") << targets;

    ruvo::lab::Lab lab;
    if (!lab.up()
        || !lab.startModule({"--flash-ms", "1000", "--count", std::to_string(count), "--base-ip", "10.16.0.10"})) {
        std::printf("N=%d: the lab or the virtual modules could not be set up\n", count);
        fs::remove_all(dir);
        return 0;
    }
    double without = 0;
    double with = 0;
    for (const bool budget : {false, true, true, false}) {
        const Timed t = upgrade(lab, dir, count, budget);
        (budget ? with : without) += t.seconds;
        std::printf("N=%d: %s: %.1f s, %d upgraded, exit code %d\n", count,
            budget ? "with --max-failed 5%" : "without --max-failed", t.seconds, t.upgraded, t.exitCode);
        std::fflush(stdout);
    }
    if (without > 0)
        std::printf("N=%d: with --max-failed 5%% / without: %.3f (goal: at most 1.05)\n", count, with / without);
    lab.down();
    fs::remove_all(dir);
    return 0;
}
