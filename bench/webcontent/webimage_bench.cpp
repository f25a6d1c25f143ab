// Time to build a 16 MiB "Fat 24" image from 2,000 files, against the time to
// copy the same number of bytes once. Prints figures; asserts nothing.
#include "benchoptions.h"
#include "webcontent/webimage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double bestMilliseconds(int rounds, F&& run)
{
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        run();
        const std::chrono::duration<double, std::milli> took = Clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    ruvo::bench::benchCounts(argc, argv, "bench_webimage",
        "Usage: bench_webimage\n"
        "\n"
        "Prints the time to build a 16 MiB \"Fat 24\" web image from 2,000 files against\n"
        "the time to copy the same number of bytes once. Asserts nothing.\n");
    constexpr std::size_t fileCount = 2000;
    constexpr std::size_t fileSize = 8368; // 2,000 files of this size fill the layout to just below 16 MiB
    std::vector<ruvo::CWWWFile> files(fileCount);
    for (std::size_t i = 0; i < fileCount; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "file%04zu.htm", i);
        files[i].fileName = name;
        files[i].content.assign(fileSize, static_cast<std::uint8_t>(i));
        files[i].length = static_cast<std::int32_t>(fileSize);
    }
    const std::size_t imageSize = ruvo::webImageSize(files, ruvo::WebLayout::Fat24);

    ruvo::ByteBuffer image;
    const double buildMs = bestMilliseconds(7, [&] {
        image = {};
        if (!ruvo::buildWebImage(files, ruvo::WebLayout::Fat24, image).ok)
            std::fprintf(stderr, "build refused\n");
    });

    ruvo::ByteBuffer source(imageSize, 0x5A);
    ruvo::ByteBuffer copy;
    const double copyMs = bestMilliseconds(7, [&] {
        copy = {};
        copy.resize(source.size());
        std::memcpy(copy.data(), source.data(), source.size());
    });

    std::printf("Fat 24 image of %zu files, %zu bytes\n", fileCount, image.size());
    std::printf("  build:           %8.2f ms\n", buildMs);
    std::printf("  copy once:       %8.2f ms\n", copyMs);
    std::printf("  build / copy:    %8.2f\n", buildMs / copyMs);
    // Reading the results keeps the work from being optimised away.
    std::printf("  (last bytes %02X %02X)\n", image.back(), copy.back());
    return 0;
}
