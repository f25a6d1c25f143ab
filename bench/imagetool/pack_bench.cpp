// Time for `ruvo-image pack --fat24` of 2,000 files (just below 16 MiB in all)
// against copying the same files into one file with `cat`, both as processes
// on the same warm files. Prints figures; asserts nothing.
#include "benchoptions.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kFileCount = 2000;
constexpr std::size_t kFolderCount = 20;
constexpr std::size_t kFileSize = 8364; // with the table, the image stays just below 16 MiB

// Runs the program with its standard output going to `stdoutPath` (or nowhere
// when empty); true when it exits with 0.
bool runProgram(const std::vector<std::string>& args, const std::string& stdoutPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.empty() ? "/dev/null" : stdoutPath.c_str(),
        O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Milliseconds one run took; negative when it failed.
template <typename F>
double milliseconds(F&& run)
{
    const auto start = Clock::now();
    if (!run()) {
        std::fprintf(stderr, "a run failed\n");
        return -1;
    }
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;
    return took.count();
}

} // namespace

int main(int argc, char** argv)
{
    ruvo::bench::benchCounts(argc, argv, "bench_imagetool_pack",
        "Usage: bench_imagetool_pack\n"
        "\n"
        "Prints the time ruvo-image pack --fat24 takes for 2,000 files (just below\n"
        "16 MiB in all) against cat of the same files into one file. Asserts nothing.\n");
    std::string pattern = (fs::temp_directory_path() / "ruvo-pack-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const fs::path site = root / "site";

    // The files, and their paths in the order the image holds them (for cat).
    std::vector<std::string> sorted;
    std::string content(kFileSize, '\0');
    for (std::size_t i = 0; i < kFileCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "d%02zu/file%04zu.htm", i % kFolderCount, i);
        const fs::path path = site / name;
        fs::create_directories(path.parent_path());
        for (std::size_t b = 0; b < kFileSize; ++b)
            content[b] = static_cast<char>((b * 7 + i) & 0xFF);
        std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        sorted.push_back(path.string());
    }
    std::sort(sorted.begin(), sorted.end());

    const std::string image = (root / "site.web").string();
    const std::string copy = (root / "site.cat").string();
    const std::vector<std::string> packArgs{RUVO_IMAGE_BIN, "pack", site.string(), "-o", image, "--fat24"};
    std::vector<std::string> catArgs{"cat"};
    catArgs.insert(catArgs.end(), sorted.begin(), sorted.end());

    constexpr int rounds = 9;
    // Alternating rounds, so neither side gets a warmer cache or a quieter machine.
    double packMs = 1e300;
    double catMs = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const double p = milliseconds([&] { return runProgram(packArgs, ""); });
        const double c = milliseconds([&] { return runProgram(catArgs, copy); });
        if (p < 0 || c < 0) {
            std::error_code ec;
            fs::remove_all(root, ec);
            return 1;
        }
        packMs = std::min(packMs, p);
        catMs = std::min(catMs, c);
    }

    std::error_code ec;
    const auto imageSize = fs::file_size(image, ec);
    const auto copySize = fs::file_size(copy, ec);
    std::printf("ruvo-image pack --fat24 of %zu files, %zu bytes of files\n", kFileCount, kFileCount * kFileSize);
    std::printf("  image:              %10ju bytes\n", static_cast<std::uintmax_t>(imageSize));
    std::printf("  cat copy:           %10ju bytes\n", static_cast<std::uintmax_t>(copySize));
    std::printf("  pack (best of %d):   %8.2f ms\n", rounds, packMs);
    std::printf("  cat (best of %d):    %8.2f ms\n", rounds, catMs);
    std::printf("  pack / cat:         %8.2f   (goal: at most 2)\n", packMs / catMs);

    fs::remove_all(root, ec);
    return 0;
}
