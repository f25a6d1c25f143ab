/*
 * Parses a command line in the order it was typed, with CLI11 doing only part of the work. Each
 * declaration goes both to CLI11 and to a table kept here, which the pre-scan and the walk in
 * parse consult. That walk splits the arguments into steps and passes CLI11 just the command's
 * name and the options with their values. As each option's callback runs, it first delivers the
 * words that stood before it. Refusals travel as exceptions from the handlers and come back from
 * parse as text, so options must be declared before parse is called.
 */
#include "common/start/commandline.h"

#include "common/core/text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>

namespace ruvo::start {

// Walks left to right and skips each option's value, so in "-o --help" the second argument is the
// value of -o and does not count. Without a takesValue test every argument up to "--" is compared.
bool standsAsOption(const std::vector<std::string>& args, std::initializer_list<std::string_view> names,
    const TakesValue& takesValue)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--")
            return false;
        if (std::find(names.begin(), names.end(), arg) != names.end())
            return true;
        if (takesValue && takesValue(arg))
            ++i; // its value, whatever it looks like
    }
    return false;
}

bool asksForVersion(const std::vector<std::string>& args, const TakesValue& takesValue)
{
    return standsAsOption(args, {"--version"}, takesValue);
}

bool asksForHelp(const std::vector<std::string>& args, const TakesValue& takesValue)
{
    return standsAsOption(args, {"-h", "--help"}, takesValue);
}

std::string refusalText(std::string_view program, std::string_view why, std::string_view hint)
{
    std::string text = std::string(program) + ": " + std::string(why) + "\n";
    if (!hint.empty())
        text += std::string(hint) + "\n";
    return text;
}

void refuse(std::string text)
{
    throw Refusal {std::move(text)};
}

namespace {

struct Declared {
    // Empty for the program's own options.
    std::string command;
    std::vector<std::string> names; // as typed: "-o", "--output"
    bool takesValue = false;
    std::string group;

    bool named(std::string_view arg) const { return std::find(names.begin(), names.end(), arg) != names.end(); }
};

std::vector<std::string> namesOf(const std::string& list)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    // The bound includes size so that the last name is taken too: "-o,--output" gives "-o", then
    // "--output", after which start is one past the size. Blanks around a comma stay in the names.
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        names.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

bool startsLikeAnOption(std::string_view arg)
{
    // A lone "-" is a word, while "-5" counts as an option unless it stands as a value.
    return arg.size() > 1 && arg.front() == '-';
}

} // namespace

// CLI11 gets the command's name and the options the command declares, each with
// its value as an argument of its own: it matches the names and runs each
// option's handler where the option stands. The words never reach it: each
// handler first hands on the words that stood before its option, in order.
struct CommandLine::Impl {
    CLI::App root {"", ""};
    struct Command {
        CLI::App* app = nullptr;
        std::function<void(const std::string&)> words;
        std::function<std::string(const std::string&)> unknown;
    };
    std::map<std::string, Command> commands;
    std::vector<Declared> declared;
    std::function<std::string(const std::string&)> missingValue = [](const std::string& option) {
        return option + " needs a value";
    };
    bool doubleDashEnds = false;
    bool joinedValues = false;

    // The command line as the parse walks it: words, and the options CLI11 gets.
    struct Step {
        bool word = false;
        std::string text;    // the word, or the option as typed
        std::string command; // whose it is
    };
    std::vector<Step> steps;
    // Steps before this index have been delivered. While an option's callback runs, the next step
    // that is not a word is that option.
    std::size_t taken = 0; // steps handled

    Impl()
    {
        // --help and --version are the pre-scan's; what a command does not declare is ours to refuse.
        root.set_help_flag();
        // The program itself is stored under the empty name, so it is looked up like any
        // sub-command.
        commands[""].app = &root;
    }

    Command& command(const std::string& name)
    {
        // An unknown name here is a mistake in the program, not in the user's input, hence a
        // logic_error and not a Refusal. addCommand must therefore come before the command's
        // options.
        const auto found = commands.find(name);
        if (found == commands.end())
            throw std::logic_error("no command " + name + " was declared");
        return found->second;
    }

    const Declared* find(std::string_view arg, const std::string& command) const
    {
        // Matches within one command only: once a sub-command is chosen, the program's own options
        // are no longer found.
        for (const Declared& option : declared)
            if (option.command == command && option.named(arg))
                return &option;
        return nullptr;
    }

    static void refuseUnknown(const Command& c, const std::string& arg)
    {
        refuse(c.unknown ? c.unknown(arg) : "unknown option " + arg);
    }

    static void takeWord(const Command& c, const std::string& word)
    {
        if (!c.words)
            refuse("unexpected argument " + word);
        c.words(word);
    }

    // Hands on the words up to the next option; `andTheOption` steps past it too.
    void takeWords(bool andTheOption)
    {
        // For "a -v b" the callback of -v delivers "a" and steps past -v; the last call in parse
        // delivers "b".
        for (; taken < steps.size() && steps[taken].word; ++taken)
            takeWord(commands.at(steps[taken].command), steps[taken].text);
        if (andTheOption && taken < steps.size())
            ++taken;
    }

    void declare(const std::string& command, const std::string& names, bool takesValue, const std::string& group)
    {
        declared.push_back({command, namesOf(names), takesValue, group});
    }
};

CommandLine::CommandLine()
    : d(std::make_unique<Impl>())
{
}

CommandLine::~CommandLine() = default;

void CommandLine::addCommand(const std::string& command)
{
    CLI::App* app = d->root.add_subcommand(command);
    // One command per command line: the first word that names one.
    d->root.require_subcommand(0, 1);
    d->commands[command].app = app;
}

void CommandLine::flag(const std::string& command, const std::string& names, std::function<void()> set,
    const std::string& group)
{
    // The callbacks keep this plain pointer. It stays valid because the Impl lives on the heap and
    // CommandLine cannot be copied.
    Impl* impl = d.get();
    // trigger_on_parse makes CLI11 run the callback when it meets the option, not after the whole
    // line. Without it the words and options would be handled out of order.
    d->command(command).app->add_flag_callback(names, [impl, set = std::move(set)] {
        impl->takeWords(true);
        set();
    })->trigger_on_parse();
    d->declare(command, names, false, group);
}

void CommandLine::value(const std::string& command, const std::string& names,
    std::function<void(const std::string&)> take, const std::string& group)
{
    Impl* impl = d.get();
    d->command(command).app->add_option_function<std::string>(names, [impl, take = std::move(take)](
                                                                          const std::string& v) {
        impl->takeWords(true);
        take(v);
    })->trigger_on_parse();
    d->declare(command, names, true, group);
}

void CommandLine::number(
    const std::string& command, const std::string& names, int low, int high, std::function<void(int)> take)
{
    // The last name is the one shown: "-j,--jobs" gives "--jobs". Without a comma rfind returns
    // npos, and adding 1 wraps to 0, which takes the whole text.
    const std::string name = names.substr(names.rfind(',') + 1);
    value(command, names, [name, low, high, take = std::move(take)](const std::string& text) {
        const auto n = parseNumber<int>(text);
        if (!n || *n < low || *n > high)
            refuse(name + ": expected " + std::to_string(low) + " to " + std::to_string(high) + ", not " + text);
        take(*n);
    });
}

void CommandLine::words(const std::string& command, std::function<void(const std::string&)> take)
{
    d->command(command).words = std::move(take);
}

void CommandLine::unknownOption(const std::string& command, std::function<std::string(const std::string&)> refusal)
{
    d->command(command).unknown = std::move(refusal);
}

void CommandLine::missingValue(std::function<std::string(const std::string&)> refusal)
{
    d->missingValue = std::move(refusal);
}

void CommandLine::endOptionsAtDoubleDash()
{
    d->doubleDashEnds = true;
}

void CommandLine::takeJoinedValues()
{
    d->joinedValues = true;
}

bool CommandLine::takesValue(std::string_view arg, std::optional<std::string_view> group) const
{
    return std::any_of(d->declared.begin(), d->declared.end(), [arg, group](const Declared& o) {
        // No group matches every declaration, whereas an empty group matches only those declared
        // without one.
        return o.takesValue && (!group || o.group == *group) && o.named(arg);
    });
}

TakesValue CommandLine::takesValueTest() const
{
    // The names are copied so that the test does not refer to this object. They are pooled over
    // all commands, because the pre-scan does not know which command is chosen.
    std::vector<std::string> names;
    for (const Declared& o : d->declared)
        if (o.takesValue)
            names.insert(names.end(), o.names.begin(), o.names.end());
    return [names](std::string_view arg) { return std::find(names.begin(), names.end(), arg) != names.end(); };
}

Parsed CommandLine::parse(const std::vector<std::string>& args)
{
    // Help wins before any handler has run, even when other arguments would be refused.
    if (asksForHelp(args, takesValueTest()))
        return {true, {}};
    // The walk stops at the first argument that is neither a word nor an option
    // of the command: "--", an unknown option, or a form the program does not take.
    std::vector<std::string> given; // what CLI11 gets
    // Cleared so that an earlier parse leaves no steps behind.
    d->steps.clear();
    d->taken = 0;
    std::string command;
    // Still equal to the size after the walk when every argument was taken.
    std::size_t stop = args.size();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The first equals sign splits, so --set=a=b gives --set the value "a=b".
        const std::size_t equals = arg.find('=');
        const Declared* option = d->find(arg, command);
        const Declared* joined = d->joinedValues && arg.starts_with("--") && equals != std::string::npos
            ? d->find(std::string_view(arg).substr(0, equals), command)
            : nullptr;
        if (arg == "--") {
            stop = i;
            break;
        }
        // Only the first match chooses the command; the same word later is an ordinary word. The
        // test for an empty argument is needed because the program itself is stored under the
        // empty name. No step is recorded, as no callback runs for a command.
        if (command.empty() && d->commands.contains(arg) && !arg.empty()) {
            command = arg;
            given.push_back(arg);
        } else if (option) {
            d->steps.push_back({false, arg, command});
            given.push_back(arg);
            // At the end of the line nothing is added, and CLI11 reports the lack of a value as an
            // ArgumentMismatch.
            if (option->takesValue && i + 1 < args.size())
                given.push_back(args[++i]); // whatever it looks like
        } else if (joined && joined->takesValue) {
            d->steps.push_back({false, arg, command});
            given.push_back(arg.substr(0, equals));
            given.push_back(arg.substr(equals + 1));
        } else if (startsLikeAnOption(arg)) {
            // Not refused yet: what stands before it is handled first, so an earlier mistake is
            // the one reported.
            stop = i;
            break;
        } else {
            d->steps.push_back({true, arg, command});
        }
    }
    // Two levels, because delivering words in the inner catch may itself throw a Refusal, which
    // the outer one then turns into the result.
    try {
        try {
            // CLI11 expects its vector in reverse order, the first argument last.
            d->root.parse(std::vector<std::string>(given.rbegin(), given.rend()));
        } catch (const CLI::ArgumentMismatch&) {
            // A value option ended the command line; what stands before it comes first.
            d->takeWords(false);
            // The option without a value is the last thing CLI11 was given, so back() is its name
            // as typed.
            return {false, d->missingValue(given.back())};
        }
        // Delivers the words after the last option, for which no callback runs.
        d->takeWords(false);
        const Impl::Command& c = d->commands.at(command);
        if (stop < args.size()) {
            // refuseUnknown throws, so the loop below runs only for a "--" that ends the options.
            if (args[stop] != "--" || !d->doubleDashEnds)
                Impl::refuseUnknown(c, args[stop]);
            for (std::size_t i = stop + 1; i < args.size(); ++i)
                Impl::takeWord(c, args[i]);
        }
    } catch (const Refusal& r) {
        return {false, r.text};
    } catch (const CLI::Error& e) {
        return {false, e.what()};
    }
    return {};
}

} // namespace ruvo::start
