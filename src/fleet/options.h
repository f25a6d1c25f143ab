#pragma once
// The command line of ruvo-fleet and the target list file. Pure: texts in,
// options or the reason for refusing them out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::fleet {

enum class OutputMode { Auto, Table, Plain };

struct FleetOptions {
    std::vector<std::string> addresses; // given on the command line, in order, no repeats
    std::string targetFile;             // --targets FILE: more addresses, one per line
    bool scan = false;
    std::string adapter; // --adapter: scan out of this local address only
    std::optional<std::uint32_t> type;
    std::string namePattern; // shell-style wildcards; empty: every name
    std::string binPath;
    std::string webPath;
    std::string bi2Path;
    int i2cAddress = -1;
    bool dryRun = false;
    bool force = false;
    bool allowDowngrade = false;
    int parallel = 16;
    std::string reportPath;
    OutputMode output = OutputMode::Auto;
    int portOffset = 0; // every module port shifted by this (tries on loopback)
    bool help = false;
};

struct OptionsResult {
    std::optional<FleetOptions> options;
    std::string error; // why the command line was refused
};

// `args` without the program name.
OptionsResult parseFleetOptions(const std::vector<std::string>& args);

// "0x00010002" or "1.2" (type 1, subtype 2).
std::optional<std::uint32_t> parseModuleType(std::string_view text);

// One address per line; blank lines and everything from "#" on are ignored.
struct TargetListResult {
    std::vector<std::string> addresses;
    std::string error; // the first line that is not an address
};
TargetListResult parseTargetList(std::string_view text);

// Appends the addresses that are not in `into` yet, keeping their order.
void mergeAddresses(std::vector<std::string>& into, const std::vector<std::string>& more);

// Shell-style match (*, ?, [...]) of the whole name.
bool nameMatches(const std::string& pattern, const std::string& name);

std::string usageText();

} // namespace ruvo::fleet
