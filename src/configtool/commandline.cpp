/*
 * Turns ruvo-config's arguments into a filled ConfigOptions or one refusal text, and holds the
 * help text. declare binds each option to a field through callbacks; parseConfigOptions looks up
 * the command word, lets cl.parse run those callbacks, then checks what the command needs. Words
 * that are not options collect in `positional`, where their number and order decide what they
 * mean. A settings file is just a name here; the commands open it later.
 */
#include "configtool/commandline.h"

#include "common/core/text.h"
#include "common/runcontrol/budgetoption.h"
#include "common/network/iptext.h"

#include <algorithm>
#include <utility>

namespace ruvo::configtool {

namespace {

// Help has no entry: it is ConfigOptions' default, reached by -h or --help. A new command needs,
// besides its entry here, a case in the switch of parseConfigOptions and its name in the two
// refusal texts that spell the list out.
constexpr std::pair<const char*, Command> kCommands[] = {
    {"list", Command::List}, {"get", Command::Get}, {"set", Command::Set}, {"apply", Command::Apply}};

// The sub-commands and their options, declared once: the parse and the
// --version pre-scan both read them. The words that are not addresses of
// apply's targets go to `positional`.
void declare(start::CommandLine& cl, ConfigOptions& o, std::vector<std::string>& positional)
{
    // The callbacks registered here keep references to `o`, `positional` and `cl` itself, so the
    // three must stay alive and in place until parsing is over.
    for (const auto& [name, command] : kCommands) {
        cl.addCommand(name);
        cl.words(name, [&o, &positional, apply = command == Command::Apply](const std::string& word) {
            if (!apply || !targets::takeAddress(word, o.targets))
                positional.push_back(word);
        });
        // A value option of another command "does not go"; any other option is unknown here.
        cl.unknownOption(name, [&cl, name = std::string(name)](const std::string& option) {
            // --report takes a value but belongs to apply, so `list --report` is answered
            // "--report does not go with list", while a misspelt --reprot gives "unknown option
            // --reprot for list".
            return cl.takesValue(option, "") ? option + " does not go with " + name
                                             : "unknown option " + option + " for " + name;
        });
    }
    targets::declareAdapterOption(cl, "list", o.adapter);
    cl.flag("list", "--json", [&o] { o.json = true; });
    cl.value("get", "-o,--output", [&o](const std::string& v) { o.output = v; });
    for (const char* name : {"set", "apply"}) {
        cl.flag(name, "--dry-run", [&o] { o.dryRun = true; });
        cl.flag(name, "--save", [&o] { o.save = true; });
        cl.flag(name, "--allow-unreachable", [&o] { o.allowUnreachable = true; });
    }
    targets::declareTargetOptions(cl, "apply", o.targets);
    cl.value("apply", "--per-module", [&o](const std::string& v) { o.perModuleFile = v; });
    // Both bounds are allowed values. Without the option the callback does not run and `parallel`
    // keeps its initial 16.
    cl.number("apply", "--parallel", 1, 1000, [&o](int n) { o.parallel = n; });
    declareMaxFailed(cl, "apply", o.maxFailed);
    cl.value("apply", "--report", [&o](const std::string& v) { o.reportPath = v; });
    for (const char* name : {"get", "set", "apply"})
        cl.number(name, "--port-offset", 0, 50000, [&o](int n) { o.portOffset = n; });
}

} // namespace

// The first check that fails decides the text, in this order: no command, unknown command, the
// parser's refusal, the command's own words, the address, and --dry-run with --save. `options` is
// filled in two places, for help and at the end, so its presence tells the caller that the line
// was accepted.
ParsedOptions parseConfigOptions(const std::vector<std::string>& args)
{
    ParsedOptions result;
    ConfigOptions o;
    std::vector<std::string> positional;
    start::CommandLine cl;
    declare(cl, o, positional);
    const auto refuse = [&result](std::string text) {
        result.error = std::move(text);
        return result;
    };
    // Asked before the command word is looked at, so `--help` works without a command and `get
    // --help` without an address. The takes-value test keeps an option's value, as in `-o --help`,
    // from counting as a request. o.command is still Help here, since nothing has set it yet.
    if (start::asksForHelp(args, cl.takesValueTest())) {
        result.options = o;
        return result;
    }
    if (args.empty())
        return refuse("no command: give list, get, set or apply");
    const std::string& name = args.front();
    // An exact, case-sensitive match of the first argument: `List` is unknown, and so is an option
    // put before the command.
    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
        [&name](const auto& c) { return name == c.first; });
    if (command == std::end(kCommands))
        return refuse("unknown command " + name + ": give list, get, set or apply");
    o.command = command->second;
    // Parsing runs the callbacks of declare, which fill `o` and `positional`; the checks below
    // read both and so must come after it.
    if (const start::Parsed parsed = cl.parse(args); !parsed.refusal.empty())
        return refuse(parsed.refusal);

    switch (o.command) {
    case Command::List:
        if (!positional.empty())
            return refuse("list takes no " + positional.front());
        break;
    case Command::Get:
        if (positional.size() != 1)
            return refuse("get needs one module address");
        o.address = positional[0];
        break;
    case Command::Set:
        if (positional.size() != 2)
            return refuse("set needs a module address and a settings file");
        o.address = positional[0];
        o.settingsFile = positional[1];
        break;
    case Command::Apply:
        // Addresses have already gone to o.targets, so exactly one word must be left, the settings
        // file. With two left, as in `apply hall.json pump7`, the first passes for the file and
        // the second is named as a bad address.
        if (positional.size() != 1)
            return refuse(positional.empty() ? "apply needs a settings file" : "not an IPv4 address: " + positional[1]);
        o.settingsFile = positional[0];
        if (const std::string problem = targets::targetProblem(o.targets); !problem.empty())
            return refuse(problem);
        break;
    case Command::Help:
        break;
    }
    // apply is not tested here because takeAddress sorted its addresses during the parse; list has
    // no address.
    if ((o.command == Command::Get || o.command == Command::Set) && !checkIpText(o.address))
        return refuse("not an IPv4 address: " + o.address);
    // list and get do not declare these flags, so both stay false there and the check can stand
    // outside the switch.
    if (o.dryRun && o.save)
        return refuse("--dry-run writes nothing, so it cannot --save");
    result.options = std::move(o);
    return result;
}

start::TakesValue configOptionTakesValue()
{
    // declare needs objects to bind its callbacks to. Nothing is parsed here, so both keep their
    // initial values and are dropped on return.
    ConfigOptions scratch;
    std::vector<std::string> positional;
    start::CommandLine cl;
    declare(cl, scratch, positional);
    return cl.takesValueTest();
}

std::string usageText()
{
    // A raw string: line breaks and quotes print as they stand, and a closing parenthesis directly
    // followed by a double quote would end it early. Its figures are typed by hand and must be
    // kept in step with the code, for instance "1 to 1000" with the bounds in declare and "(16)"
    // with ConfigOptions::parallel.
    return R"(ruvo-config: reads, compares and writes Ruvo-TCP modules' settings as JSON files.

Lists the modules on the network, and reads, compares and writes the settings
of one module or of many at once.

Usage:
  ruvo-config list [--adapter A.B.C.D] [--json]
  ruvo-config get ADDRESS [-o FILE]
  ruvo-config set ADDRESS FILE [--dry-run] [--save] [--allow-unreachable]
  ruvo-config apply FILE [targets] [--per-module FILE.csv] [--parallel N]
                   [--max-failed N|P%] [--report FILE.json] [--dry-run] [--save]
                   [--allow-unreachable]

Commands
  list     one discovery scan out of every adapter (or out of --adapter); prints
           MAC, IP, mask, type, hardware, firmware and name of every module, in
           MAC address order, as a table or with --json as a JSON array
  get      reads every setting Setbench's settings page and A/D and I/O groups
           can change and writes the settings document (standard output, or -o FILE)
  set      compares FILE with the module and prints each difference, writes only
           what differs with Setbench's requests, reads back and confirms every
           setting; an address or mask change goes last, by MAC address, and the
           module is then found at its new address; --save stores the result as
           the module's user settings
  apply    sets FILE on many modules at once, --parallel N at a time, with a
           summary and --report FILE.json; the name and address come from the
           per-module CSV (columns mac, name, ip, mask), never from FILE

Options of list
  --adapter A.B.C.D       scan out of this local address only
  --json                  a JSON array instead of the table

Options of get
  -o FILE, --output FILE  write the document to FILE (standard output without it)

Options of set and apply
  --dry-run               read and compare, write nothing
  --save                  store the confirmed settings as the user settings,
                          also on a module already as the file says
  --allow-unreachable     move a module to an address this computer will not
                          reach (no adapter of it in the new subnet)

Options of apply
  --per-module FILE.csv   each module's own name, ip and mask, by MAC address
  --parallel N            modules set at a time, 1 to 1000 (16)
  --max-failed N|P%       halt once more than N modules (or P% of the targets)
                          failed: no new module starts, the running ones finish;
                          the rest are listed not started
  --report FILE.json      the summary and one record per module as JSON (also
                          when no module was found; written when the run starts
                          and again at its end)

Targets of apply (as in ruvo-fleet)
  A.B.C.D ...             module addresses
  --targets FILE          more addresses, one per line, # starts a comment
  --scan                  every module that answers discovery on every adapter
  --adapter A.B.C.D       with --scan: only out of this local address
  --type T                only modules of this type: T.S (1.2) or 0xTTTTSSSS
  --name PATTERN          only modules whose name matches (*, ?, [..])

Other options
  --port-offset N         add N to every module port (tries on 127.0.0.1)
  --help                  this text
  --version               the program's name and version

The settings document (JSON):
  {"module": {"mac": "02-52-C0-A8-10-64", "type": "1.2", "firmware": "2.10",
              "hardware": "1.0"},
   "settings": {"name": "Hall1-Pump", "ip": "192.168.16.100",
                "mask": "255.255.255.0", "tcpTimeout": 60, "baudRate": 115200,
                "flowControl": false,
                "ioLines": [{"line": 1, "input": true},
                            {"line": 2, "input": false, "state": true}],
                "analogThreshold": 2.5,
                "outputs": [{"output": 1, "state": true}]}}
  "module" is for reference; when it names a type, only modules of that type
  take the file. Every key of "settings" may be left out: what is left out stays
  as the module has it. ioLines (lines 1 to 19) are for DB modules,
  analogThreshold (0.0 to 12.0 V in 0.1 V steps) and outputs (1 to 16) for BOX
  modules. tcpTimeout is 0 (off) or 30 to 255 seconds; baudRate one of 4800,
  9600, 19200, 38400, 57600, 115200; name at most 16 Latin-1 characters.
  Unknown keys and values out of range are refused naming the key, before
  anything is sent.

A new address or mask is checked before anything is written, against a
discovery made just before: refused are the new subnet's network and broadcast
addresses, 0.0.0.0/8, 127.0.0.0/8, multicast and reserved addresses, an address
of this computer, an address where another module answers and one address given
to two modules (apply reads every module first, so nothing is written then). A
new subnet that holds no adapter of this computer is refused unless
--allow-unreachable is given. --dry-run reports the same refusals.

One run per module at a time: while reflasher, ruvo-fleet, ruvo-config or
Setbench writes to a module, another run that would write to it is refused at
once, naming the program and its PID.

apply and SIGINT or SIGTERM: no new module starts, the running ones finish
and the summary and report list every module; a second signal ends at once
(the modules running then are incomplete). set and SIGINT or SIGTERM: the
module's change goes to its end; a second signal ends at once. Either way the
exit code is 1.

Exit codes: 0 done (every module changed or already as the file says), 1 the
job failed (a module not reached, not confirmed, refused or held by another
run, none found, or the run halted or was interrupted), 2 the command line, an
input file or a new address was refused (nothing was written).
)";
}

} // namespace ruvo::configtool
