/*
 * Turns a benchmark's arguments into a list of counts, or ends the process. A version request is
 * looked for first; then the parser hands each word to a callback that checks and collects it.
 * Help is acted on before a refusal, so it wins if both are set.
 */
#include "benchoptions.h"

#include "common/core/text.h"
#include "common/start/commandline.h"
#include "common/start/programversion.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ruvo::bench {

std::vector<int> benchCounts(int argc, const char* const* argv, std::string_view program, std::string_view usage,
    std::optional<CountRange> counts)
{
    // Leaves out argv[0], the program's own name.
    const std::vector<std::string> args(argv + 1, argv + argc);
    // A benchmark has no option with a value: nothing is skipped as one.
    const start::TakesValue noValues;
    // Asked for help or the version, the benchmark does nothing else, whatever else stands there.
    if (start::asksForVersion(args, noValues)) {
        std::fputs(programVersionText(program).c_str(), stdout);
        std::exit(0);
    }
    std::vector<int> given;
    start::CommandLine commandLine;
    commandLine.words("", [&](const std::string& arg) {
        if (arg == "-")
            start::refuse("unknown option " + arg);
        if (!counts)
            start::refuse("takes no arguments, not " + arg);
        // refuse() must not return here: `*n` is read further down and would be empty for a text
        // that is no number.
        const auto n = parseNumber<int>(arg);
        if (!n || *n < counts->lowest || *n > counts->highest)
            start::refuse("N must be " + std::to_string(counts->lowest) + " to " + std::to_string(counts->highest)
                + ", not " + arg);
        // Tested before the count is added: with `most` at 3, the fourth is refused.
        if (given.size() == counts->most)
            start::refuse("takes at most " + std::to_string(counts->most) + " N, not " + arg);
        given.push_back(*n);
    });
    const start::Parsed parsed = commandLine.parse(args);
    if (parsed.help) {
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        std::exit(0);
    }
    if (!parsed.refusal.empty()) {
        std::fputs(start::refusalText(program, parsed.refusal + " (--help shows the usage)").c_str(), stderr);
        std::exit(start::kExitRefused);
    }
    return given;
}

} // namespace ruvo::bench
