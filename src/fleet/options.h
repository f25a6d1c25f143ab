#pragma once
// The command line of ruvo-fleet and the target list file. Pure: texts in,
// options or the reason for refusing them out.
#include "common/runcontrol/runstop.h"
#include "common/start/commandline.h"
#include "targets/targets.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::fleet {

enum class OutputMode { Auto, Table, Plain };

// The targets (addresses, --targets, --scan, --adapter, --type, --name) are
// parsed by the shared target options.
struct FleetOptions : targets::TargetOptions {
    std::string binPath;
    std::string webPath;
    std::string bi2Path;
    int i2cAddress = -1;
    bool dryRun = false;
    bool force = false;
    bool allowDowngrade = false;
    bool allowEmptyWeb = false; // a web image with no file may be uploaded (every page erased)
    int parallel = 16;
    int canaries = 0;            // --canary N: the first N targets go alone first
    FailureBudget maxFailed;     // --max-failed N or P%
    std::string reportPath;
    OutputMode output = OutputMode::Auto;
    int portOffset = 0; // every module port shifted by this (tries on loopback)
    bool help = false;
};

struct OptionsResult {
    std::optional<FleetOptions> options;
    std::string error; // why the command line was refused
};

// `args` without the program name. -h or --help asks for the help wherever it
// stands as an option (not as an option's value).
OptionsResult parseFleetOptions(const std::vector<std::string>& args);

// The options that take a value, from the same declarations (for the --version pre-scan).
start::TakesValue fleetOptionTakesValue();

using targets::mergeAddresses;
using targets::nameMatches;
using targets::parseModuleType;
using targets::parseTargetList;

std::string usageText();

} // namespace ruvo::fleet
