#include "benchoptions.h"

#include "common/start/programversion.h"
#include "common/core/text.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ruvo::bench {

namespace {

[[noreturn]] void refuse(std::string_view program, const std::string& why)
{
    std::fprintf(stderr, "%.*s: %s (--help shows the usage)\n", static_cast<int>(program.size()), program.data(),
        why.c_str());
    std::exit(2);
}

} // namespace

std::vector<int> benchCounts(int argc, const char* const* argv, std::string_view program, std::string_view usage,
    std::optional<CountRange> counts)
{
    // Asked for help or the version, the benchmark does nothing else, whatever else stands there.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fwrite(usage.data(), 1, usage.size(), stdout);
            std::exit(0);
        }
        if (arg == "--version") {
            std::fputs(programVersionText(program).c_str(), stdout);
            std::exit(0);
        }
    }
    std::vector<int> given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("-"))
            refuse(program, "unknown option " + arg);
        if (!counts)
            refuse(program, "takes no arguments, not " + arg);
        const auto n = parseNumber<int>(arg);
        if (!n || *n < counts->lowest || *n > counts->highest)
            refuse(program, "N must be " + std::to_string(counts->lowest) + " to " + std::to_string(counts->highest)
                    + ", not " + arg);
        if (given.size() == counts->most)
            refuse(program, "takes at most " + std::to_string(counts->most) + " N, not " + arg);
        given.push_back(*n);
    }
    return given;
}

} // namespace ruvo::bench
