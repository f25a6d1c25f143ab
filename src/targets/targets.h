#pragma once
// Which modules a command-line tool works on: addresses, a target list file and
// a discovery scan narrowed by type and name. Shared by ruvo-fleet and
// ruvo-config. Pure: texts in, options or the reason for refusing them out.
#include "common/start/commandline.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::targets {

// --type and --name: which of the modules reached a run works on.
struct ModuleFilter {
    std::optional<std::uint32_t> type;
    std::string namePattern; // shell-style wildcards; empty: every name
};

struct TargetOptions : ModuleFilter {
    std::vector<std::string> addresses; // given on the command line, in order, no repeats
    std::string targetFile;             // --targets FILE: more addresses, one per line
    bool scan = false;
    std::string adapter; // --adapter: scan out of this local address only
};

// The group of the target options among a program's declarations.
inline constexpr const char* kTargetGroup = "targets";

// Declares --targets, --scan, --adapter, --type and --name for `command` ("" for
// the program itself), each refusing a bad value naming the option.
void declareTargetOptions(start::CommandLine& commandLine, const std::string& command, TargetOptions& options);

// --adapter for `command`: the local address a scan goes out of, refused
// naming the option when it is not an IPv4 address.
void declareAdapterOption(start::CommandLine& commandLine, const std::string& command, std::string& adapter,
    const std::string& group = {});

// Takes `word` as a module address (a repeat is dropped); false when it is none.
bool takeAddress(const std::string& word, TargetOptions& options);

// Why the targets cannot be used as they stand ("no target: ..."); empty when they can.
std::string targetProblem(const TargetOptions& options);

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

// True when a module of `type` named `name` passes --type and --name.
bool passesFilters(const ModuleFilter& filter, std::uint32_t type, const std::string& name);

} // namespace ruvo::targets
