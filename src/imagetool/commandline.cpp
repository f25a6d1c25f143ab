/*
 * Turns an argument list into a Command or a refusal text. The options are declared in one
 * function, which binds them to its caller's local variables; parseCommandLine then parses and
 * checks the operands against the table of commands, while imageOptionTakesValue makes the same
 * declarations just to ask which options take a value. The checks after the parse run in a fixed
 * order, and the first that fails gives the message.
 */
#include "commandline.h"

#include <vector>

namespace ruvo::imagetool {

namespace {

// needsOutput works both ways: when true, -o must be given; when false, giving it is refused.
struct ActionName {
    const char* name;
    Action action;
    bool needsOutput;
};

// Action::Help has no row, because help is asked for by option: "ruvo-image help" ends as an
// unknown command.
constexpr ActionName kActions[] = {
    {"pack", Action::Pack, true},
    {"unpack", Action::Unpack, true},
    {"inc", Action::Inc, true},
    {"info", Action::Info, false},
};

ParsedCommand refused(std::string error) { return {std::nullopt, std::move(error)}; }

// The options, declared once: the parse and the --version pre-scan both read them.
void declare(start::CommandLine& cl, std::vector<std::string>& operands, std::optional<std::string>& output,
    bool& fat24)
{
    // The handlers hold references to the caller's variables, so these must live as long as cl is
    // used. Both callers declare them before cl.
    cl.words("", [&operands](const std::string& word) { operands.push_back(word); });
    cl.value("", "-o,--output", [&output](const std::string& v) {
        // The optional is tested, not the text, so a first value that was empty still counts as
        // given.
        if (output)
            start::refuse("-o is given twice.");
        output = v;
    });
    cl.flag("", "--fat24", [&fat24] { fat24 = true; });
    cl.unknownOption("", [](const std::string& option) { return "Unknown option " + option + "."; });
    cl.missingValue([](const std::string& option) { return option + " needs a file or folder name."; });
    cl.endOptionsAtDoubleDash();
    cl.takeJoinedValues();
}

} // namespace

ParsedCommand parseCommandLine(std::span<const std::string> args)
{
    std::vector<std::string> operands;
    std::optional<std::string> output;
    bool fat24 = false;
    start::CommandLine cl;
    declare(cl, operands, output, fat24);
    const start::Parsed parsed = cl.parse({args.begin(), args.end()});
    // Tested before the refusal and the operand count, so -h needs no command or input. A default
    // Command already carries Action::Help.
    if (parsed.help)
        return {Command{}, {}};
    if (!parsed.refusal.empty())
        return refused(parsed.refusal);

    if (operands.empty())
        return refused("No command given.");
    const ActionName* action = nullptr;
    for (const ActionName& n : kActions)
        if (operands[0] == n.name)
            action = &n;
    if (!action)
        return refused("Unknown command \"" + operands[0] + "\".");
    if (operands.size() < 2)
        return refused(operands[0] + " needs an input " + (action->action == Action::Pack ? "folder." : "file."));
    // Example: the operands "pack", "a" and "b" are three, and "b" is named as the one too many.
    if (operands.size() > 2)
        return refused(operands[0] + " takes one input; \"" + operands[2] + "\" is one too many.");
    // An empty name counts as missing here, so a Command for pack, unpack or inc leaves with a
    // usable output text.
    if (action->needsOutput && (!output || output->empty()))
        return refused(operands[0] + " needs -o with the name to write.");
    // Here an empty name is refused too: giving -o at all is the mistake.
    if (!action->needsOutput && output)
        return refused(operands[0] + " writes nothing; -o is not taken.");
    if (fat24 && action->action != Action::Pack)
        return refused("--fat24 is taken by pack only; the other commands read the layout from the image.");

    Command c;
    c.action = action->action;
    c.input = operands[1];
    c.output = output.value_or(std::string());
    c.fat24 = fat24;
    return {c, {}};
}

// The locals exist to give the declarations something to bind to; no arguments are parsed here.
start::TakesValue imageOptionTakesValue()
{
    std::vector<std::string> operands;
    std::optional<std::string> output;
    bool fat24 = false;
    start::CommandLine cl;
    declare(cl, operands, output, fat24);
    return cl.takesValueTest();
}

std::string usageText()
{
    return "Usage: ruvo-image COMMAND ...\n"
           "Builds, inspects and unpacks the image files of Ruvo-TCP modules.\n"
           "\n"
           "  ruvo-image pack DIR -o FILE.web [--fat24]\n"
           "      Packs every regular file below DIR into a web image; each entry's path is\n"
           "      the file's path below DIR. Entries are sorted by path, so the same folder\n"
           "      always gives the same bytes. --fat24 writes the \"Fat 24\" layout (images\n"
           "      below 16 MiB) instead of the standard layout (below 64 KiB).\n"
           "  ruvo-image unpack FILE.web -o DIR\n"
           "      Writes every entry of a web image (either layout) below DIR.\n"
           "  ruvo-image inc FILE.web -o FILE.inc\n"
           "      Exports a web image as an assembler include file (\" dw 0x\" lines).\n"
           "  ruvo-image info FILE\n"
           "      Describes a firmware image (*.bin, *.bi2): its type and versions, or\n"
           "      a web image (*.web): its layout and entries.\n"
           "\n"
           "Options:\n"
           "  -o, --output NAME   where to write\n"
           "  --fat24             \"Fat 24\" layout (pack)\n"
           "  -h, --help          this text\n"
           "  --version           the program's version\n"
           "\n"
           "Exit codes: 0 done, 1 the job failed (a file could not be read or written),\n"
           "2 the command line or an input was refused.\n";
}

} // namespace ruvo::imagetool
