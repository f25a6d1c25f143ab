/*
 * Turns the command line into FleetOptions or a single error text, and holds the help text.
 * declare() ties each option to a callback that writes into a FleetOptions; parseFleetOptions runs
 * the parse and then checks what no single option can tell, such as a missing image.
 * fleetOptionTakesValue builds the same declarations only to learn which options take a value, so
 * a new option belongs in declare() and reaches both. The help text is written by hand and has to
 * follow such a change.
 */
#include "options.h"

#include "common/core/text.h"
#include "common/runcontrol/budgetoption.h"
#include "protocol/ports.h"

namespace ruvo::fleet {

namespace {

// 8 to 119 (0x08 to 0x77), decimal or 0x hexadecimal.
std::optional<int> parseI2CAddress(std::string_view text)
{
    // The prefix picks the base and is cut off before parsing: "0x50" and "80" both give 80, while
    // "50" is decimal 50. "0x78" is 120 and is refused.
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    const auto v = parseNumber<int>(hex ? text.substr(2) : text, hex ? 16 : 10);
    if (!v || *v < 8 || *v > 119)
        return std::nullopt;
    return v;
}

// The options, declared once: the parse and the --version pre-scan both read them.
void declare(start::CommandLine& cl, FleetOptions& o)
{
    // The callbacks keep a reference to `o`, so it has to live as long as `cl` is used for
    // parsing.
    targets::declareTargetOptions(cl, "", o);
    // Takes the words that belong to no declared option. Each is tried as an address first; the
    // leading dash only decides whether the refusal speaks of an unknown option or of a bad
    // address.
    cl.words("", [&o](const std::string& word) {
        if (!targets::takeAddress(word, o))
            start::refuse((word.starts_with("-") ? "unknown option " : "not an IPv4 address: ") + word);
    });
    cl.value("", "--bin", [&o](const std::string& v) { o.binPath = v; });
    cl.value("", "--web", [&o](const std::string& v) { o.webPath = v; });
    cl.value("", "--bi2", [&o](const std::string& v) { o.bi2Path = v; });
    cl.value("", "--i2c-address", [&o](const std::string& v) {
        const auto a = parseI2CAddress(v);
        // refuse() must not return: the line after it reads the value without another check.
        // --canary below relies on the same.
        if (!a)
            start::refuse("--i2c-address: expected 8 to 119 (0x08 to 0x77), not " + v);
        o.i2cAddress = *a;
    });
    cl.number("", "--parallel", 1, 1000, [&o](int n) { o.parallel = n; });
    // Parsed here and not with cl.number, so that the refusal can name a number of modules. The
    // upper bound of 1,000,000 is not part of the message.
    cl.value("", "--canary", [&o](const std::string& v) {
        const auto n = parseNumber<int>(v);
        if (!n || *n < 1 || *n > 1000000)
            start::refuse("--canary: expected a number of modules from 1, not " + v);
        o.canaries = *n;
    });
    declareMaxFailed(cl, "", o.maxFailed);
    cl.value("", "--report", [&o](const std::string& v) { o.reportPath = v; });
    cl.number("", "--port-offset", 0, 50000, [&o](int n) { o.portOffset = n; });
    cl.flag("", "--dry-run", [&o] { o.dryRun = true; });
    cl.flag("", "--force", [&o] { o.force = true; });
    cl.flag("", "--allow-downgrade", [&o] { o.allowDowngrade = true; });
    cl.flag("", "--allow-empty-web", [&o] { o.allowEmptyWeb = true; });
    // --table and --plain write the same field, so the callback that runs last decides.
    cl.flag("", "--table", [&o] { o.output = OutputMode::Table; });
    cl.flag("", "--plain", [&o] { o.output = OutputMode::Plain; });
}

} // namespace

// `options` is set only for a request for help or when each check passed; otherwise `error` holds
// the reason. Callers test `options` and then read one or the other.
OptionsResult parseFleetOptions(const std::vector<std::string>& args)
{
    FleetOptions o;
    OptionsResult result;
    start::CommandLine cl;
    declare(cl, o);
    const start::Parsed parsed = cl.parse(args);
    // Help comes before the checks, so --help works without an image or a target.
    if (parsed.help) {
        o.help = true;
        result.options = o;
        return result;
    }
    // From here each check runs only while there is no error, so the user sees the first problem
    // found and a parse refusal is not replaced by a later one.
    result.error = parsed.refusal;
    if (result.error.empty() && o.binPath.empty() && o.webPath.empty() && o.bi2Path.empty())
        result.error = "no image: give --bin, --web and/or --bi2";
    // True when exactly one of the two was given. A negative address means none was set, since the
    // parser accepts nothing below 8. --bi2 alone compares false with true and is refused; with
    // both or neither the two sides are equal.
    if (result.error.empty() && o.bi2Path.empty() != (o.i2cAddress < 0))
        result.error = "--bi2 and --i2c-address go together";
    // Asked last, when the options are known to be consistent in themselves.
    if (result.error.empty())
        result.error = targets::targetProblem(o);
    if (result.error.empty())
        result.options = std::move(o);
    return result;
}

// Nothing is parsed here, so `scratch` is never filled; it is there because declare() needs an
// object for its callbacks. Both locals end with this call, so the test handed back must not
// depend on them.
start::TakesValue fleetOptionTakesValue()
{
    FleetOptions scratch;
    start::CommandLine cl;
    declare(cl, scratch);
    return cl.takesValueTest();
}

// Repeats by hand values that are set elsewhere: the limits in declare() and the log name from
// kFleetApplicationName. A change to one of those has to be made here too.
std::string usageText()
{
    // The raw string keeps line breaks and spaces as typed, so the columns below are the columns
    // printed. It is split in two around kControlPort, so that the port shown follows the
    // constant.
    return std::string(R"(ruvo-fleet: upgrades many Ruvo-TCP modules at once with Reflasher's engine.

Usage: ruvo-fleet [targets] [images] [options]

Targets (combined; a module is named by its MAC address in every line)
  A.B.C.D ...             module addresses
  --targets FILE          more addresses, one per line, # starts a comment
  --scan                  every module that answers discovery on every adapter
  --adapter A.B.C.D       with --scan: only out of this local address
  --type T                only modules of this type: T.S (1.2) or 0xTTTTSSSS
  --name PATTERN          only modules whose name matches (*, ?, [..])

Images (each loaded once, with Reflasher's checks)
  --bin FILE              module firmware (*.bin)
  --web FILE              web image (*.web)
  --bi2 FILE --i2c-address N
                          firmware of the I2C device at N (8 to 119 or 0x08 to 0x77)

Plan and run
  --dry-run               read every module, print the plan, change nothing
  --force                 upgrade also what is already current
  --allow-downgrade       accept a downgrade within the same major version
  --allow-empty-web       upload a web image that holds no file (the modules
                          then serve no page; refused without this option)
  --parallel N            modules upgraded at a time (16, at most 1000; lowered
                          to what the open-files limit holds, saying so)
  --canary N              upgrade the first N targets alone first (in the order
                          given; --scan's in MAC address order); the others start
                          only when every canary ended upgraded and answers with
                          the new images
  --max-failed N|P%       halt once more than N upgrades (or P% of the targets)
                          failed: no new module starts, the running ones finish
                          their current image; the rest are listed not started
  --report FILE           the summary as JSON (also when no module was found;
                          written when the run starts and again at its end)
  --table | --plain       live view or plain lines (default: live view on a terminal)
  --port-offset N         add N to every module port (tries on 127.0.0.1)
  -h, --help              this text
  --version               the program's version

Each address first gets a presence check (an ICMP echo, or a TCP connection to
port )") + std::to_string(kControlPort) + R"( where the program may not send one); where nothing answers, the module
is reported absent. Each module is upgraded as soon as it was read, with all the
images it needs in one run. A module already at the image's version is skipped;
a web image is current when every file it holds is served by the module with
the same bytes (a firmware upload replaces the served files, so a web image
always follows one); one that holds no file is never taken as current.
Ctrl-C or SIGTERM: no new module starts, running ones finish their current
image; a second one ends at once. On a terminal a live view shows the counts
per state, the failed modules and as many running ones as the window holds.
Exit code 0 when every module ended upgraded or skipped, 1 otherwise (also when
a module was absent, none was found, or the run halted or was interrupted), 2
when the command line or an image was refused.
Errors and outcomes go to the error log
"Error_Varnok - Fleet upgrader.log" in ~/Varnok_Data.
)";
}

} // namespace ruvo::fleet
