#pragma once
// What every benchmark does with its command line before it runs anything:
// --help prints its usage and --version the tools' version (exit code 0);
// another option, a count that is not a whole number in the benchmark's range
// or too many counts are refused on standard error (exit code 2). Either way
// the process ends there, before any lab or module is made.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace ruvo::bench {

struct CountRange {
    int lowest = 1;
    int highest = 1;
    std::size_t most = 100; // how many counts may be given
};

// The counts given, in order. `counts`: nothing when the benchmark takes none.
std::vector<int> benchCounts(int argc, const char* const* argv, std::string_view program, std::string_view usage,
    std::optional<CountRange> counts = std::nullopt);

} // namespace ruvo::bench
