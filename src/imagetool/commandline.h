#pragma once
// The command line of ruvo-image: one action, its input, -o and --fat24. Pure.
#include "common/start/commandline.h"

#include <optional>
#include <span>
#include <string>

namespace ruvo::imagetool {

enum class Action { Help, Pack, Unpack, Inc, Info };

struct Command {
    Action action = Action::Help;
    std::string input;
    std::string output;
    bool fat24 = false;

    bool operator==(const Command&) const = default;
};

struct ParsedCommand {
    std::optional<Command> command;
    std::string error; // when refused
};

// `args` without the program name. -h or --help asks for the help wherever it
// stands as an option (not as an option's value, not after "--").
ParsedCommand parseCommandLine(std::span<const std::string> args);

// The options that take a value, from the same declarations (for the --version pre-scan).
start::TakesValue imageOptionTakesValue();

std::string usageText();

} // namespace ruvo::imagetool
