#pragma once
// The command line of ruvo-config: one sub-command and its options. Pure.
#include "common/runcontrol/runstop.h"
#include "common/start/commandline.h"
#include "targets/targets.h"

#include <optional>
#include <string>
#include <vector>

namespace ruvo::configtool {

enum class Command { Help, List, Get, Set, Apply };

struct ConfigOptions {
    Command command = Command::Help;
    // list
    std::string adapter;
    bool json = false;
    // get and set
    std::string address;
    std::string output; // get -o FILE; empty: standard output
    // set and apply
    std::string settingsFile;
    bool dryRun = false;
    bool save = false;
    bool allowUnreachable = false; // a new address this computer will not reach is taken all the same
    // apply
    targets::TargetOptions targets;
    std::string perModuleFile;
    int parallel = 16;
    FailureBudget maxFailed; // --max-failed N or P%
    std::string reportPath;
    int portOffset = 0; // every module port shifted by this (tries on 127.0.0.1)
};

struct ParsedOptions {
    std::optional<ConfigOptions> options;
    std::string error; // why the command line was refused
};

// `args` without the program name. -h or --help asks for the help wherever it
// stands as an option (not as an option's value).
ParsedOptions parseConfigOptions(const std::vector<std::string>& args);

// The options that take a value, from the same declarations (for the --version pre-scan).
start::TakesValue configOptionTakesValue();

std::string usageText();

} // namespace ruvo::configtool
