#pragma once
// The one convention of the tools' command lines. A program declares its options
// once, here (CLI11 parses them), and from those declarations come:
//  - the pre-scan for --version and --help (-h), which a program answers before
//    anything else (before Qt starts): an option's value is never taken for
//    either, and nothing after "--" is;
//  - which arguments take the next one as their value, for Qt's options split
//    (common/qtoptions.h) and for the pre-scan;
//  - the parse: each option's value is the next argument whatever it looks like,
//    options, words and unknown options are taken in command-line order, and the
//    first refusal ends it with one line that names what was refused. The
//    program prints that line (refusalText) and ends with kExitRefused.
// Reflasher's batch syntax and ruvo-module's per-module options keep loops of
// their own (see there) and use the pre-scan with their own tables.
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::start {

// The exit code of a refused command line.
inline constexpr int kExitRefused = 2;

// True when `arg` is an option that takes the next argument as its value.
using TakesValue = std::function<bool(std::string_view arg)>;

// True when one of `names` stands among `args` (without the program name) as an
// option: not as an option's value and not after "--".
bool standsAsOption(const std::vector<std::string>& args, std::initializer_list<std::string_view> names,
    const TakesValue& takesValue);
// --version stands: the program prints its version and does nothing else.
bool asksForVersion(const std::vector<std::string>& args, const TakesValue& takesValue);
// -h or --help stands: the program prints its help and does nothing else.
bool asksForHelp(const std::vector<std::string>& args, const TakesValue& takesValue);

// "program: why\n", then the hint and a line break when there is one.
std::string refusalText(std::string_view program, std::string_view why, std::string_view hint = {});

// Thrown by a handler below: the command line is refused with `text`.
struct Refusal {
    std::string text;
};
[[noreturn]] void refuse(std::string text);

// What a parse found. Neither help nor a refusal: the handlers took everything.
struct Parsed {
    bool help = false;   // -h or --help stands (asksForHelp): nothing else was looked at
    std::string refusal; // the one line that says why the command line was refused

    bool accepted() const { return !help && refusal.empty(); }
};

// A program's options. `command` names a sub-command (its first word chooses
// it); "" is the program itself. Handlers may call refuse().
class CommandLine {
public:
    CommandLine();
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    void addCommand(const std::string& command);

    // `names` as "-o,--output". `group` sorts declarations for a program's own
    // messages (takesValue below); "" is the program's own.
    void flag(const std::string& command, const std::string& names, std::function<void()> set,
        const std::string& group = {});
    void value(const std::string& command, const std::string& names, std::function<void(const std::string&)> take,
        const std::string& group = {});
    // A whole number from `low` to `high`, or the refusal "--name: expected LOW to HIGH, not TEXT"
    // (the last of `names`).
    void number(const std::string& command, const std::string& names, int low, int high,
        std::function<void(int)> take);
    // The arguments that are not options, each as it comes.
    void words(const std::string& command, std::function<void(const std::string&)> take);
    // The refusal of an option that `command` does not declare, as it was typed
    // (without a handler: "unknown option X").
    void unknownOption(const std::string& command, std::function<std::string(const std::string&)> refusal);
    // The refusal of a value option that ends the command line (default: "X needs a value").
    void missingValue(std::function<std::string(const std::string&)> refusal);
    // "--" ends the options: the arguments after it are words (otherwise it is an unknown option).
    void endOptionsAtDoubleDash();
    // --name=VALUE is taken for --name VALUE (otherwise it is an unknown option).
    void takeJoinedValues();

    // True when `arg` names an option, of any command, that takes a value; with
    // `group`, one declared in that group.
    bool takesValue(std::string_view arg, std::optional<std::string_view> group = std::nullopt) const;
    // The same test, on its own (it outlives this object).
    TakesValue takesValueTest() const;

    // `args` without the program name.
    Parsed parse(const std::vector<std::string>& args);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace ruvo::start
