#pragma once
// How many modules the fleet may read and upgrade at a time within the
// process's open-files limit. Pure: the limit in, the numbers out.
#include <cstdint>
#include <string>

namespace ruvo::fleet {

// A module in flight holds at most this many descriptors at once: its
// connection (or the presence check's socket before it), the HTTP read-back's
// connection, and one more while a close is still under way.
constexpr int kFilesPerModule = 3;
// A module being upgraded also holds its two lock files (address and MAC address).
constexpr int kLockFilesPerModule = 2;
// The program's own: standard streams, the log, the images, Qt's event loop.
constexpr int kFilesOfTheProgram = 64;
// Reads are one short exchange each: up to this many run at a time even with a
// small --parallel.
constexpr int kMinimumReads = 64;

struct ScalePlan {
    int parallel = 1; // modules upgraded at a time
    int reads = 1;    // modules read at a time (presence check, control port, served files)
    bool lowered = false; // --parallel was lowered to fit the limit
};

ScalePlan planForOpenFiles(std::uint64_t openFilesLimit, int wantedParallel);

// "--parallel 1000 lowered to 96: the open-files limit is 1024 (hard limit 1024), and each module
//  upgraded holds up to 5 files"
std::string loweredParallelText(int wanted, const ScalePlan& plan, std::uint64_t softLimit, std::uint64_t hardLimit);

} // namespace ruvo::fleet
