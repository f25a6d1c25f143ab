// `ruvo-config apply` to 100 virtual modules with --parallel 100 against
// `ruvo-config set` of the same settings on one module, in one run in a
// private network lab (root):
//
//   sudo build/bin/bench_config_apply [N]
//
// Each module gets a new TCP time-out and UART setting from the file, its own
// name from the per-module table, and is saved. Prints the wall time of both
// runs (the program's start included), the slowest module inside the apply
// run and the ratio of the two (goal: at most 3). Prints figures only; asserts
// nothing. Every command runs in the lab's computer namespace.
#include "benchoptions.h"
#include "lab.h"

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
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Run {
    int exitCode = -1;
    double wallSeconds = 0;
    std::string output;
};

Run run(const ruvo::lab::Lab& lab, const fs::path& dir, std::vector<std::string> args)
{
    std::vector<std::string> argv {"env", "HOME=" + dir.string(), RUVO_CONFIG_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto start = std::chrono::steady_clock::now();
    const auto result = lab.runInPc(argv);
    Run r;
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.exitCode = result.exitCode;
    r.output = result.output;
    return r;
}

std::string address(int index) { return "192.168.16." + std::to_string(100 + index); }

std::string mac(int index)
{
    char text[32];
    std::snprintf(text, sizeof text, "02-52-C0-A8-10-%02X", 100 + index);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    // The modules live in 192.168.16.100 to .200.
    const auto counts = ruvo::bench::benchCounts(argc, argv, "bench_config_apply",
        "Usage: sudo bench_config_apply [N]\n"
        "\n"
        "ruvo-config apply to N virtual modules (100 when not given; 1 to 100) with\n"
        "--parallel N, per-module names and --save, against ruvo-config set of the same\n"
        "settings on one module, in a private network lab (root). Prints both wall\n"
        "times and their ratio. Prints figures only; asserts nothing.\n",
        ruvo::bench::CountRange {1, 100, 1});
    if (!ruvo::lab::isRoot()) {
        std::printf("the apply benchmark needs root (it runs in a network lab)\n");
        return 0;
    }
    const int count = counts.empty() ? 100 : counts.front();
    const fs::path dir = fs::temp_directory_path() / ("ruvo-config-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "plant.json") << R"({"settings": {"tcpTimeout": 120, "baudRate": 57600, "flowControl": true}})";
    std::ofstream(dir / "one.json") << R"({"settings": {"name": "Alone", "tcpTimeout": 120, "baudRate": 57600, "flowControl": true}})";
    {
        std::ofstream csv(dir / "modules.csv");
        csv << "mac,name\n";
        for (int i = 0; i < count; ++i)
            csv << mac(i) << ",Line-" << i << "\n";
    }

    ruvo::lab::Lab lab;
    // N modules for apply and one more for set alone.
    if (!lab.up() || !lab.startModule({"--count", std::to_string(count + 1), "--base-ip", address(0)})) {
        std::printf("the lab or the virtual modules could not be set up\n");
        fs::remove_all(dir);
        return 0;
    }

    const Run alone = run(lab, dir, {"set", address(count), (dir / "one.json").string(), "--save"});
    std::vector<std::string> args {"apply", (dir / "plant.json").string(), "--per-module", (dir / "modules.csv").string(),
        "--parallel", std::to_string(count), "--save", "--report", (dir / "report.json").string()};
    for (int i = 0; i < count; ++i)
        args.push_back(address(i));
    const Run apply = run(lab, dir, args);

    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(ruvo::lab::readText((dir / "report.json").string()))).object();
    std::vector<double> seconds;
    for (const auto& m : report["modules"].toArray())
        seconds.push_back(m.toObject()["seconds"].toDouble());
    std::sort(seconds.begin(), seconds.end());

    std::printf("set on one module: %.3f s wall, exit code %d\n", alone.wallSeconds, alone.exitCode);
    std::printf("apply to %d modules with --parallel %d: %.3f s wall, %d changed, exit code %d\n", count, count,
        apply.wallSeconds, report["changed"].toInt(), apply.exitCode);
    if (!seconds.empty())
        std::printf("  each module inside apply: median %.3f s, slowest %.3f s\n", seconds[seconds.size() / 2],
            seconds.back());
    if (alone.wallSeconds > 0)
        std::printf("apply time / set time: %.2f (goal: at most 3)\n", apply.wallSeconds / alone.wallSeconds);
    if (alone.exitCode != 0 || apply.exitCode != 0)
        std::printf("output (last lines):\n%s\n%s\n", alone.output.c_str(),
            apply.output.substr(apply.output.size() > 2000 ? apply.output.size() - 2000 : 0).c_str());
    std::fflush(stdout);
    lab.down();
    fs::remove_all(dir);
    return 0;
}
