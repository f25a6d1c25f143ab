#pragma once
// What every benchmark does with its command line before it runs anything:
// --help prints its usage and --version the tools' version (exit code 0);
// another option, or a count that is not a whole number in the benchmark's
// range, is refused on standard error (exit code 2).
#include <optional>
#include <string_view>
#include <vector>

namespace ruvo::bench {

struct CountRange {
    int lowest = 1;
    int highest = 1;
};

struct BenchCommandLine {
    std::optional<int> exitNow; // the benchmark ends at once with this code
    std::vector<int> counts;    // the counts given, in order
};

// `counts`: the range of the counts the benchmark takes; nothing when it takes none.
BenchCommandLine readBenchCommandLine(int argc, const char* const* argv, std::string_view program,
    std::string_view usage, std::optional<CountRange> counts = std::nullopt);

} // namespace ruvo::bench
