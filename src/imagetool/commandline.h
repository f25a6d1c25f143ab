#pragma once
// The command line of ruvo-image: one action, its input, -o and --fat24. Pure.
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

// `args` without the program name. --help (or -h) anywhere asks for the help.
ParsedCommand parseCommandLine(std::span<const std::string> args);

std::string usageText();

} // namespace ruvo::imagetool
