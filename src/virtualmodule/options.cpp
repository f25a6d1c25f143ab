/*
 * Turns the command line, and the configuration files it names, into the program's options and its
 * list of modules. parseOptions walks the arguments once and looks each name up in two tables:
 * program options change the Parse state, module options change either the defaults or the module
 * listed last. A configuration file is rewritten as arguments by configFileOptions and put into
 * the same list, so both sources go through one path. Port offset, counted modules and the check
 * for duplicates wait until the walk is over, because they need the final values.
 */
#include "options.h"

#include "common/network/iptext.h"

#include <fstream>
#include <map>
#include <sstream>

namespace ruvo::vmod {

namespace {

std::optional<Ip4> parseIp(std::string_view s)
{
    return parseIpText(s);
}

// The field keeps its value when the text is refused. The cast does not check, so max must fit T.
template <typename T>
bool setNumber(T& field, std::string_view value, std::uint64_t max)
{
    const auto v = parseUnsigned(value, max);
    if (v)
        field = static_cast<T>(*v);
    return v.has_value();
}

// A module option sets its value on the module it applies to; false: the value is not understood.
struct ModuleOption {
    std::string_view name;
    // A plain function pointer, so the lambdas in the table cannot capture; what they change comes
    // in through m.
    bool (*apply)(ModuleConfig& m, std::string_view value);
};

const ModuleOption kModuleOptions[] = {
    {"mask", [](ModuleConfig& m, std::string_view v) {
         const auto ip = parseIp(v);
         // Assigns only when the address was read, then yields true; the entries for mac, type and
         // the like work the same way.
         return ip && (m.mask = *ip, true);
     }},
    {"mac", [](ModuleConfig& m, std::string_view v) {
         const auto mac = parseMac(v);
         return mac && (m.mac = *mac, true);
     }},
    {"name", [](ModuleConfig& m, std::string_view v) {
         if (v.size() > 16)
             return false;
         m.name = std::string(v);
         return true;
     }},
    {"type", [](ModuleConfig& m, std::string_view v) {
         const auto t = parseType(v);
         return t && (m.type = *t, true);
     }},
    {"version-word", [](ModuleConfig& m, std::string_view v) {
         const auto word = parseVersionWord(v);
         return word && (m.version = *word, true);
     }},
    {"fw", [](ModuleConfig& m, std::string_view v) { return setFirmware(m.version, v); }},
    {"hw", [](ModuleConfig& m, std::string_view v) { return setHardware(m.version, v); }},
    {"flash-size", [](ModuleConfig& m, std::string_view v) { return setNumber(m.flashSize, v, 16u * 1024 * 1024); }},
    {"flash-ms", [](ModuleConfig& m, std::string_view v) { return setNumber(m.flashMs, v, 600000); }},
    {"restart-ms", [](ModuleConfig& m, std::string_view v) { return setNumber(m.restartMs, v, 600000); }},
    {"tcp-timeout", [](ModuleConfig& m, std::string_view v) { return setNumber(m.tcpTimeout, v, 255); }},
    {"uart-settings", [](ModuleConfig& m, std::string_view v) { return setNumber(m.uart, v, 255); }},
    {"warnings", [](ModuleConfig& m, std::string_view v) { return setNumber(m.warnings, v, 0xFFFFFFFFu); }},
    {"outputs", [](ModuleConfig& m, std::string_view v) { return setNumber(m.boxOutputs, v, 0xFFFF); }},
    {"ad", [](ModuleConfig& m, std::string_view v) { return parseList(v, m.adCounts, 0xFFFF); }},
    {"io-dir", [](ModuleConfig& m, std::string_view v) { return parseList(v, m.ioDirection, 0xFF); }},
    {"io-state", [](ModuleConfig& m, std::string_view v) { return parseList(v, m.ioState, 0xFF); }},
    {"supply", [](ModuleConfig& m, std::string_view v) {
         const auto volts = parseVolts(v);
         return volts && (m.supply = *volts, true);
     }},
    {"threshold", [](ModuleConfig& m, std::string_view v) {
         const auto volts = parseVolts(v);
         return volts && (m.boxThreshold = *volts, true);
     }},
    {"inputs", [](ModuleConfig& m, std::string_view v) {
         const auto parts = splitOn(v, ',');
         if (parts.size() != m.boxInputs.size())
             return false;
         for (std::size_t i = 0; i < parts.size(); ++i) {
             const auto volts = parseVolts(trimBlanks(parts[i]));
             if (!volts)
                 return false;
             // Inputs before a bad one are already stored by then; that does no harm because
             // parseOptions gives up on the first refusal and returns nothing.
             m.boxInputs[i] = *volts;
         }
         return true;
     }},
    {"uart", [](ModuleConfig& m, std::string_view v) {
         if (v != "echo" && v != "silent")
             return false;
         m.uartEcho = v == "echo";
         return true;
     }},
    {"fault", [](ModuleConfig& m, std::string_view v) {
         // applyFault starts from the faults the module has, so repeated --fault options add up,
         // on top of those copied from the defaults; "none" drops them.
         const auto f = applyFault(m.faults, v);
         return f && (m.faults = *f, true);
     }},
    {"i2c", [](ModuleConfig& m, std::string_view v) {
         const auto d = parseI2CDevice(v);
         if (!d)
             return false;
         // The list may already hold devices copied from the defaults, so a module cannot redefine
         // one of those by giving its address again.
         for (const auto& existing : m.i2cDevices)
             if (existing.address == d->address)
                 return false;
         m.i2cDevices.push_back(*d);
         return true;
     }},
};

// What the command line has said so far.
struct Parse {
    // The result under construction; its module list stays empty until the walk is over.
    ProgramOptions out;
    // The template for modules: --ip copies it as it is at that moment, --count as it is at the
    // end.
    ModuleConfig defaults;
    std::vector<ModuleConfig> listed;
    bool toDefaults = true; // module options go to the defaults until the first --ip
    std::optional<std::uint32_t> count;
    std::optional<Ip4> baseIp;
    std::optional<int> portOffset;
    // A copy of the arguments that grows while it is walked, as --config inserts into it.
    std::vector<std::string> args;
    std::size_t at = 0; // the argument read last
    int configDepth = 0;
};

// Nothing when the file cannot be opened; an empty file gives an empty text, which is a valid
// configuration.
std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string setPort(std::uint16_t& port, const std::string& v)
{
    const auto n = parseUnsigned(v, 65535);
    if (!n || *n == 0)
        return "not a port: " + v;
    port = static_cast<std::uint16_t>(*n);
    return {};
}

// A program option; `apply` says why its value is refused (empty: taken).
struct ProgramOption {
    std::string_view name;
    bool takesValue;
    // For options without a value parseOptions drops the returned text, so such an entry has no
    // way to report an error.
    std::string (*apply)(Parse& p, const std::string& value);
};

const ProgramOption kProgramOptions[] = {
    {"help", false, [](Parse& p, const std::string&) { return p.out.help = true, std::string(); }},
    {"defaults", false, [](Parse& p, const std::string&) { return p.toDefaults = true, std::string(); }},
    {"manage-addresses", false,
        [](Parse& p, const std::string&) { return p.out.manageAddresses = AddressMode::On, std::string(); }},
    {"no-manage-addresses", false,
        [](Parse& p, const std::string&) { return p.out.manageAddresses = AddressMode::Off, std::string(); }},
    {"ip", true, [](Parse& p, const std::string& v) -> std::string {
         const auto ip = parseIp(v);
         if (!ip)
             return "not an IPv4 address: " + v;
         // The copy is taken now, so defaults given after this --ip do not reach this module.
         ModuleConfig m = p.defaults;
         m.ip = *ip;
         p.listed.push_back(m);
         p.toDefaults = false;
         return {};
     }},
    {"count", true, [](Parse& p, const std::string& v) -> std::string {
         const auto n = parseUnsigned(v, 65536);
         if (!n || *n == 0)
             return "not a count from 1 to 65536: " + v;
         p.count = static_cast<std::uint32_t>(*n);
         return {};
     }},
    {"base-ip", true, [](Parse& p, const std::string& v) -> std::string {
         p.baseIp = parseIp(v);
         return p.baseIp ? "" : "not an IPv4 address: " + v;
     }},
    {"bind", true, [](Parse& p, const std::string& v) -> std::string {
         if (!parseIp(v))
             return "not an IPv4 address: " + v;
         // Kept as text; parseIp is called only to check it.
         p.out.bindAddress = v;
         p.out.bindGiven = true;
         return {};
     }},
    {"config", true, [](Parse& p, const std::string& v) -> std::string {
         // Counts each --config and is never lowered, so one run reads at most eight files, nested
         // or one after another. A file that names itself ends at the ninth instead of looping for
         // ever.
         if (++p.configDepth > 8)
             return "configuration files include each other";
         const auto text = readFile(v);
         // The path is opened as written, so a relative one starts at the working directory, not
         // at the file that names it.
         if (!text)
             return "cannot read " + v;
         std::string why;
         const auto extra = configFileOptions(*text, why);
         if (!extra)
             return v + ": " + why;
         // The file's options stand where --config stood.
         p.args.insert(p.args.begin() + static_cast<std::ptrdiff_t>(p.at) + 1, extra->begin(), extra->end());
         return {};
     }},
    {"port-offset", true, [](Parse& p, const std::string& v) -> std::string {
         const auto n = parseUnsigned(v, 50000);
         if (!n)
             return "not a number from 0 to 50000: " + v;
         // Only noted here and added after the walk, so it also shifts ports that are set later on
         // the command line.
         p.portOffset = static_cast<int>(*n);
         return {};
     }},
    {"udp-port", true, [](Parse& p, const std::string& v) { return setPort(p.out.ports.udp, v); }},
    {"control-port", true, [](Parse& p, const std::string& v) { return setPort(p.out.ports.control, v); }},
    {"flash-port", true, [](Parse& p, const std::string& v) { return setPort(p.out.ports.flash, v); }},
    {"uart-port", true, [](Parse& p, const std::string& v) { return setPort(p.out.ports.uart, v); }},
    {"http-port", true, [](Parse& p, const std::string& v) { return setPort(p.out.ports.http, v); }},
};

// Null when no entry has the name. The pointer goes into the static table, so it stays valid.
template <typename Option, std::size_t N>
const Option* named(const Option (&options)[N], std::string_view name)
{
    for (const Option& o : options)
        if (o.name == name)
            return &o;
    return nullptr;
}

std::optional<Ip4> nextAddress(Ip4 ip, std::uint32_t step)
{
    const std::uint64_t v = std::uint64_t(readBe32(ip, 0)) + step;
    if (v > 0xFFFFFFFFu)
        return std::nullopt;
    return Ip4 { static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v) };
}

} // namespace

std::optional<std::vector<std::string>> configFileOptions(std::string_view text, std::string& error)
{
    // Leads the list because the file may stand after an --ip, whose module would otherwise
    // receive the file's defaults.
    std::vector<std::string> globals { "--defaults" };
    std::vector<std::vector<std::string>> modules;
    std::vector<std::string> moduleIps;
    bool inModule = false;
    int lineNo = 0;
    for (std::string_view line : splitOn(text, '\n')) {
        ++lineNo;
        line = trimBlanks(line);
        // A comment needs a line of its own; a '#' after a value is part of the value.
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[') {
            if (line == "[module]") {
                inModule = true;
                modules.emplace_back();
                moduleIps.emplace_back();
            } else if (line == "[defaults]") {
                inModule = false;
            } else {
                error = "line " + std::to_string(lineNo) + ": unknown section " + std::string(line);
                return std::nullopt;
            }
            continue;
        }
        const std::size_t eq = line.find('=');
        const std::string key(trimBlanks(line.substr(0, eq)));
        const std::string value = eq == std::string_view::npos ? std::string() : std::string(trimBlanks(line.substr(eq + 1)));
        if (inModule && key == "ip") {
            // Held apart because module options must follow their --ip, though the file may give
            // ip anywhere in its section. If it is given twice, the last one counts.
            moduleIps.back() = value;
            continue;
        }
        auto& target = inModule ? modules.back() : globals;
        target.push_back("--" + key);
        // A line without '=' becomes a bare option, as the switches need; "key =" passes on an
        // empty value.
        if (eq != std::string_view::npos)
            target.push_back(value);
    }
    std::vector<std::string> out = globals;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        if (moduleIps[i].empty()) {
            error = "a [module] section has no ip";
            return std::nullopt;
        }
        out.push_back("--ip");
        out.push_back(moduleIps[i]);
        out.insert(out.end(), modules[i].begin(), modules[i].end());
    }
    return out;
}

// Tells whether the argument after arg belongs to it. False for --name=VALUE, which carries its
// value already, and for unknown names, though parseOptions does take a value for those.
bool optionTakesValue(std::string_view arg)
{
    if (!arg.starts_with("--") || arg.find('=') != std::string_view::npos)
        return false;
    const std::string_view name = arg.substr(2);
    const ProgramOption* program = named(kProgramOptions, name);
    return program ? program->takesValue : named(kModuleOptions, name) != nullptr;
}

// A loop of its own, over the tables above: a module option applies to the
// module of the last --ip before it and --config puts a file's options where it
// stands, so the order of the options is their meaning, which CLI11's parse
// (common/start) cannot carry; --name=VALUE is taken as well.
std::optional<ProgramOptions> parseOptions(const std::vector<std::string>& args, std::string& error)
{
    Parse p;
    p.args = args;
    for (p.at = 0; p.at < p.args.size(); ++p.at) {
        // A copy, not a reference: --config inserts into p.args, which can move its strings.
        const std::string arg = p.args[p.at];
        if (!arg.starts_with("--")) {
            error = "unexpected argument '" + arg + "'";
            return std::nullopt;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const ProgramOption* program = named(kProgramOptions, name);
        // Switches are done before a value is fetched, so the argument after one is read as an
        // option of its own.
        if (program && !program->takesValue) {
            program->apply(p, {});
            continue;
        }
        // Any other name takes a value, even one that is not known.
        if (!value && p.at + 1 < p.args.size())
            value = p.args[++p.at];
        std::string why;
        if (!value) {
            why = "needs a value";
        } else if (program) {
            why = program->apply(p, *value);
        } else if (const ModuleOption* option = named(kModuleOptions, name)) {
            // listed.back() exists here: toDefaults turns false only in --ip, right after it has
            // added a module.
            if (!option->apply(p.toDefaults ? p.defaults : p.listed.back(), *value))
                why = "value not understood: " + *value;
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        if (!why.empty()) {
            error = "--" + name + ": " + why;
            return std::nullopt;
        }
    }

    if (p.portOffset) {
        for (std::uint16_t* port : { &p.out.ports.udp, &p.out.ports.control, &p.out.ports.flash,
                                     &p.out.ports.uart, &p.out.ports.http }) {
            // The sum is an int, so it cannot wrap: 60000 plus 6000 gives 66000 and is refused,
            // where 16 bits would hold 464.
            if (*port + *p.portOffset > 65535) {
                error = "--port-offset: ports would pass 65535";
                return std::nullopt;
            }
            *port = static_cast<std::uint16_t>(*port + *p.portOffset);
        }
    }
    p.out.modules = p.listed;
    if (p.count || p.baseIp) {
        const Ip4 base = p.baseIp ? *p.baseIp : p.defaults.ip;
        for (std::uint32_t k = 0; k < p.count.value_or(1); ++k) {
            const auto ip = nextAddress(base, k);
            if (!ip) {
                error = "--count: addresses run past 255.255.255.255";
                return std::nullopt;
            }
            ModuleConfig m = p.defaults;
            m.ip = *ip;
            p.out.modules.push_back(m);
        }
    }
    // With no module asked for, one runs with the defaults and their own address.
    if (p.out.modules.empty())
        p.out.modules.push_back(p.defaults);
    // Two modules cannot share an address or a MAC address.
    std::map<std::uint32_t, bool> ips;
    std::map<Mac, bool> macs;
    // Runs on the finished list, so a clash between an --ip module and a counted one is found too.
    // emplace reports false in second when the key is already there.
    for (const auto& m : p.out.modules) {
        if (!ips.emplace(readBe32(m.ip, 0), true).second) {
            error = "two modules at " + ipText(m.ip);
            return std::nullopt;
        }
        if (!macs.emplace(m.effectiveMac(), true).second) {
            error = "two modules with one MAC address (module " + ipText(m.ip) + ")";
            return std::nullopt;
        }
    }
    // A member of a local is not moved on return by itself; without std::move the module list
    // would be copied.
    return std::move(p.out);
}


} // namespace ruvo::vmod
