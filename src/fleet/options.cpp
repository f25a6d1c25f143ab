#include "options.h"

#include "common/iptext.h"
#include "common/text.h"

#include <algorithm>
#include <charconv>
#include <fnmatch.h>

namespace ruvo::fleet {

namespace {

template <typename T>
std::optional<T> parseNumber(std::string_view text, int base = 10)
{
    T value {};
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// 8 to 119 (0x08 to 0x77), decimal or 0x hexadecimal.
std::optional<int> parseI2CAddress(std::string_view text)
{
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    const auto v = parseNumber<int>(hex ? text.substr(2) : text, hex ? 16 : 10);
    if (!v || *v < 8 || *v > 119)
        return std::nullopt;
    return v;
}

} // namespace

std::optional<std::uint32_t> parseModuleType(std::string_view text)
{
    if (text.starts_with("0x") || text.starts_with("0X")) {
        if (text.size() > 10)
            return std::nullopt;
        return parseNumber<std::uint32_t>(text.substr(2), 16);
    }
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const auto type = parseNumber<std::uint16_t>(text.substr(0, dot));
    const auto sub = parseNumber<std::uint16_t>(text.substr(dot + 1));
    if (!type || !sub)
        return std::nullopt;
    return (std::uint32_t(*type) << 16) | *sub;
}

void mergeAddresses(std::vector<std::string>& into, const std::vector<std::string>& more)
{
    for (const auto& a : more)
        if (std::find(into.begin(), into.end(), a) == into.end())
            into.push_back(a);
}

TargetListResult parseTargetList(std::string_view text)
{
    TargetListResult result;
    int lineNo = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNo;
        line = trimBlanks(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        if (!checkIpText(line)) {
            result.error = "line " + std::to_string(lineNo) + ": not an IPv4 address: " + std::string(line);
            result.addresses.clear();
            return result;
        }
        mergeAddresses(result.addresses, {std::string(line)});
    }
    return result;
}

bool nameMatches(const std::string& pattern, const std::string& name)
{
    return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

OptionsResult parseFleetOptions(const std::vector<std::string>& args)
{
    FleetOptions o;
    OptionsResult result;
    const auto refuse = [&result](std::string text) {
        result.error = std::move(text);
        return result;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        const bool takesValue = arg == "--targets" || arg == "--adapter" || arg == "--type" || arg == "--name"
            || arg == "--bin" || arg == "--web" || arg == "--bi2" || arg == "--i2c-address" || arg == "--parallel"
            || arg == "--report" || arg == "--port-offset";
        if (takesValue) {
            const auto v = value();
            if (!v)
                return refuse(arg + " needs a value");
            if (arg == "--targets") {
                o.targetFile = *v;
            } else if (arg == "--adapter") {
                if (!checkIpText(*v))
                    return refuse("--adapter: not a local IPv4 address: " + *v);
                o.adapter = *v;
            } else if (arg == "--type") {
                o.type = parseModuleType(*v);
                if (!o.type)
                    return refuse("--type: expected T.S (1.2) or 0xTTTTSSSS, not " + *v);
            } else if (arg == "--name") {
                o.namePattern = *v;
            } else if (arg == "--bin") {
                o.binPath = *v;
            } else if (arg == "--web") {
                o.webPath = *v;
            } else if (arg == "--bi2") {
                o.bi2Path = *v;
            } else if (arg == "--i2c-address") {
                const auto a = parseI2CAddress(*v);
                if (!a)
                    return refuse("--i2c-address: expected 8 to 119 (0x08 to 0x77), not " + *v);
                o.i2cAddress = *a;
            } else if (arg == "--parallel") {
                const auto n = parseNumber<int>(*v);
                if (!n || *n < 1 || *n > 1000)
                    return refuse("--parallel: expected 1 to 1000, not " + *v);
                o.parallel = *n;
            } else if (arg == "--report") {
                o.reportPath = *v;
            } else if (arg == "--port-offset") {
                const auto n = parseNumber<int>(*v);
                if (!n || *n < 0 || *n > 50000)
                    return refuse("--port-offset: expected 0 to 50000, not " + *v);
                o.portOffset = *n;
            }
        } else if (arg == "--scan") {
            o.scan = true;
        } else if (arg == "--dry-run") {
            o.dryRun = true;
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "--allow-downgrade") {
            o.allowDowngrade = true;
        } else if (arg == "--table") {
            o.output = OutputMode::Table;
        } else if (arg == "--plain") {
            o.output = OutputMode::Plain;
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
            result.options = o;
            return result;
        } else if (arg.starts_with("-")) {
            return refuse("unknown option " + arg);
        } else if (checkIpText(arg)) {
            mergeAddresses(o.addresses, {arg});
        } else {
            return refuse("not an IPv4 address: " + arg);
        }
    }
    if (o.binPath.empty() && o.webPath.empty() && o.bi2Path.empty())
        return refuse("no image: give --bin, --web and/or --bi2");
    if (o.bi2Path.empty() != (o.i2cAddress < 0))
        return refuse("--bi2 and --i2c-address go together");
    if (o.addresses.empty() && o.targetFile.empty() && !o.scan)
        return refuse("no target: give addresses, --targets FILE or --scan");
    if (!o.adapter.empty() && !o.scan)
        return refuse("--adapter only goes with --scan");
    result.options = std::move(o);
    return result;
}

std::string usageText()
{
    return R"(ruvo-fleet: upgrades many Ruvo-TCP modules at once with Reflasher's engine.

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
  --parallel N            modules upgraded at a time (16, at most 1000; lowered
                          to what the open-files limit holds, saying so)
  --report FILE           the summary as JSON
  --table | --plain       live view or plain lines (default: live view on a terminal)
  --port-offset N         add N to every module port (tries on 127.0.0.1)

Each address first gets a presence check (an ICMP echo, or a TCP connection to
port 8010 where the program may not send one); where nothing answers, the module
is reported absent. Each module is upgraded as soon as it was read, with all the
images it needs in one run. A module already at the image's version is skipped;
a web image is current when every file it holds is served by the module with
the same bytes (a firmware upload replaces the served files, so a web image
always follows one).
Ctrl-C: no new module starts, running ones finish their current image; a second
Ctrl-C ends at once. On a terminal a live view shows the counts per state, the
failed modules and as many running ones as the window holds. Exit code 0 when
every module ended upgraded or skipped, 1 otherwise (also when a module was
absent or none was found), 2 when the command line or an image was refused.
Errors and outcomes go to the error log
"Error_Varnok - Fleet upgrader.log" in ~/Varnok_Data.
)";
}

} // namespace ruvo::fleet
