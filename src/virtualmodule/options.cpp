#include "options.h"

#include "common/network/iptext.h"
#include "common/core/text.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace ruvo::vmod {

namespace {

std::vector<std::string_view> splitOn(std::string_view s, char sep)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// Decimal, or hexadecimal with 0x.
std::optional<std::uint64_t> parseUnsigned(std::string_view s, std::uint64_t max)
{
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v > max)
        return std::nullopt;
    return v;
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> parsePair(std::string_view s, std::uint16_t maxMajor,
                                                                 std::uint16_t maxMinor)
{
    const auto parts = splitOn(s, '.');
    if (parts.size() != 2)
        return std::nullopt;
    const auto a = parseUnsigned(parts[0], maxMajor);
    const auto b = parseUnsigned(parts[1], maxMinor);
    if (!a || !b)
        return std::nullopt;
    return std::pair { static_cast<std::uint16_t>(*a), static_cast<std::uint16_t>(*b) };
}

// Volts as a decimal number, stored as volts16.16.
std::optional<std::int32_t> parseVolts(std::string_view s)
{
    const std::string text(s);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v) || v < -32000 || v > 32000)
        return std::nullopt;
    return static_cast<std::int32_t>(std::lround(v * 65536.0));
}

std::optional<Ip4> parseIp(std::string_view s)
{
    return parseIpText(s);
}

// The firmware part of a version word, keeping its hardware part (or its older form).
bool setFirmware(VersionBytes& v, std::string_view text)
{
    if (v[0] != 0) {
        const auto fw = parsePair(text, 255, 255);
        if (!fw)
            return false;
        v[2] = static_cast<std::uint8_t>(fw->first);
        v[3] = static_cast<std::uint8_t>(fw->second);
    } else {
        const auto fw = parsePair(text, 255, 0xFFFF);
        if (!fw)
            return false;
        v[1] = static_cast<std::uint8_t>(fw->first);
        v[2] = static_cast<std::uint8_t>(fw->second >> 8);
        v[3] = static_cast<std::uint8_t>(fw->second);
    }
    return true;
}

// "none" switches to the older firmware-only form.
bool setHardware(VersionBytes& v, std::string_view text)
{
    const std::uint16_t fwMajor = v[0] != 0 ? v[2] : v[1];
    const std::uint16_t fwMinor = v[0] != 0 ? v[3] : static_cast<std::uint16_t>((v[2] << 8) | v[3]);
    if (text == "none") {
        v = { 0, static_cast<std::uint8_t>(fwMajor), static_cast<std::uint8_t>(fwMinor >> 8),
              static_cast<std::uint8_t>(fwMinor) };
        return true;
    }
    const auto hw = parsePair(text, 255, 255);
    if (!hw || hw->first == 0 || fwMinor > 255)
        return false;
    v = { static_cast<std::uint8_t>(hw->first), static_cast<std::uint8_t>(hw->second),
          static_cast<std::uint8_t>(fwMajor), static_cast<std::uint8_t>(fwMinor) };
    return true;
}

template <std::size_t N, typename T>
bool parseList(std::string_view s, std::array<T, N>& out, std::uint64_t max)
{
    const auto parts = splitOn(s, ',');
    if (parts.size() != N)
        return false;
    for (std::size_t i = 0; i < N; ++i) {
        const auto v = parseUnsigned(trimBlanks(parts[i]), max);
        if (!v)
            return false;
        out[i] = static_cast<T>(*v);
    }
    return true;
}

bool applyModuleOption(ModuleConfig& m, std::string_view name, std::string_view value)
{
    if (name == "mask") {
        const auto ip = parseIp(value);
        return ip && (m.mask = *ip, true);
    }
    if (name == "mac") {
        const auto mac = parseMac(value);
        return mac && (m.mac = *mac, true);
    }
    if (name == "name") {
        if (value.size() > 16)
            return false;
        m.name = std::string(value);
        return true;
    }
    if (name == "type") {
        const auto t = parseType(value);
        return t && (m.type = *t, true);
    }
    if (name == "version-word") {
        const auto v = parseVersionWord(value);
        return v && (m.version = *v, true);
    }
    if (name == "fw")
        return setFirmware(m.version, value);
    if (name == "hw")
        return setHardware(m.version, value);
    auto number = [&](auto& field, std::uint64_t max) {
        const auto v = parseUnsigned(value, max);
        if (v)
            field = static_cast<std::remove_reference_t<decltype(field)>>(*v);
        return v.has_value();
    };
    if (name == "flash-size")
        return number(m.flashSize, 16u * 1024 * 1024);
    if (name == "flash-ms")
        return number(m.flashMs, 600000);
    if (name == "restart-ms")
        return number(m.restartMs, 600000);
    if (name == "tcp-timeout")
        return number(m.tcpTimeout, 255);
    if (name == "uart-settings")
        return number(m.uart, 255);
    if (name == "warnings")
        return number(m.warnings, 0xFFFFFFFFu);
    if (name == "outputs")
        return number(m.boxOutputs, 0xFFFF);
    if (name == "ad")
        return parseList(value, m.adCounts, 0xFFFF);
    if (name == "io-dir")
        return parseList(value, m.ioDirection, 0xFF);
    if (name == "io-state")
        return parseList(value, m.ioState, 0xFF);
    if (name == "supply") {
        const auto v = parseVolts(value);
        return v && (m.supply = *v, true);
    }
    if (name == "threshold") {
        const auto v = parseVolts(value);
        return v && (m.boxThreshold = *v, true);
    }
    if (name == "inputs") {
        const auto parts = splitOn(value, ',');
        if (parts.size() != m.boxInputs.size())
            return false;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto v = parseVolts(trimBlanks(parts[i]));
            if (!v)
                return false;
            m.boxInputs[i] = *v;
        }
        return true;
    }
    if (name == "uart") {
        if (value != "echo" && value != "silent")
            return false;
        m.uartEcho = value == "echo";
        return true;
    }
    if (name == "fault") {
        const auto f = applyFault(m.faults, value);
        return f && (m.faults = *f, true);
    }
    if (name == "i2c") {
        const auto d = parseI2CDevice(value);
        if (!d)
            return false;
        for (const auto& existing : m.i2cDevices)
            if (existing.address == d->address)
                return false;
        m.i2cDevices.push_back(*d);
        return true;
    }
    return false;
}

const std::map<std::string_view, bool>& moduleOptionTakesValue()
{
    static const std::map<std::string_view, bool> names {
        { "mask", true }, { "mac", true }, { "name", true }, { "type", true }, { "version-word", true },
        { "fw", true }, { "hw", true }, { "flash-size", true }, { "flash-ms", true }, { "restart-ms", true },
        { "tcp-timeout", true }, { "uart-settings", true }, { "warnings", true }, { "outputs", true },
        { "ad", true }, { "io-dir", true }, { "io-state", true }, { "supply", true }, { "threshold", true },
        { "inputs", true }, { "uart", true }, { "fault", true }, { "i2c", true },
    };
    return names;
}

std::optional<Ip4> nextAddress(Ip4 ip, std::uint32_t step)
{
    const std::uint64_t v = std::uint64_t(readBe32(ip, 0)) + step;
    if (v > 0xFFFFFFFFu)
        return std::nullopt;
    return Ip4 { static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v) };
}

std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

std::optional<std::uint32_t> parseType(std::string_view text)
{
    if (text == "db-reduced")
        return 0x00010000;
    if (text == "db")
        return 0x00010002;
    if (text == "box")
        return 0x00080002;
    if (text.find('.') != std::string_view::npos) {
        const auto p = parsePair(text, 0xFFFF, 0xFFFF);
        if (!p)
            return std::nullopt;
        return (std::uint32_t(p->first) << 16) | p->second;
    }
    const auto v = parseUnsigned(text, 0xFFFFFFFFu);
    if (!v)
        return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

std::optional<VersionBytes> parseVersionWord(std::string_view text)
{
    VersionBytes v {};
    if (text.find('.') != std::string_view::npos) {
        const auto parts = splitOn(text, '.');
        if (parts.size() != 4)
            return std::nullopt;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto b = parseUnsigned(parts[i], 255);
            if (!b)
                return std::nullopt;
            v[i] = static_cast<std::uint8_t>(*b);
        }
        return v;
    }
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.size() != 8)
        return std::nullopt;
    const auto word = parseUnsigned("0x" + std::string(text), 0xFFFFFFFFu);
    if (!word)
        return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i)
        v[i] = static_cast<std::uint8_t>(*word >> (24 - 8 * i));
    return v;
}

std::optional<Mac> parseMac(std::string_view text)
{
    auto parts = splitOn(text, '-');
    if (parts.size() != 6)
        parts = splitOn(text, ':');
    if (parts.size() != 6)
        return std::nullopt;
    Mac mac {};
    for (std::size_t i = 0; i < 6; ++i) {
        if (parts[i].size() != 2)
            return std::nullopt;
        const auto b = parseUnsigned("0x" + std::string(parts[i]), 255);
        if (!b)
            return std::nullopt;
        mac[i] = static_cast<std::uint8_t>(*b);
    }
    return mac;
}

std::optional<Faults> applyFault(Faults f, std::string_view text)
{
    const std::size_t eq = text.find('=');
    const std::string_view name = text.substr(0, eq);
    const std::optional<std::string_view> value =
        eq == std::string_view::npos ? std::nullopt : std::optional(text.substr(eq + 1));
    auto flag = [&](bool& field) {
        if (value)
            return false;
        field = true;
        return true;
    };
    bool ok = false;
    if (name == "none") {
        // No fault: clears those given before (the defaults' faults for one module, say).
        ok = !value;
        if (ok)
            f = Faults {};
    } else if (name == "silent") {
        ok = flag(f.noAnswer);
    } else if (name == "reorder") {
        ok = flag(f.reorder);
    } else if (name == "badsum") {
        ok = flag(f.badChecksum);
    } else if (name == "split") {
        ok = flag(f.split);
    } else if (name == "double") {
        ok = flag(f.doubled);
    } else if (name == "unknownvar") {
        ok = flag(f.unknownVariable);
    } else if (name == "i2ccorrupt") {
        ok = flag(f.i2cCorrupt);
    } else if (name == "brick") {
        ok = flag(f.brick);
    } else if (name == "flowoff") {
        ok = flag(f.flowOff);
    } else if (name == "late") {
        const auto ms = value ? parseUnsigned(*value, 600000) : std::nullopt;
        ok = ms && *ms > 0;
        if (ok)
            f.lateMs = static_cast<int>(*ms);
    } else if (name == "refuse") {
        const std::string word = value ? std::string(*value) : std::string("WriteRefused");
        ok = !word.empty() && word.size() <= 64;
        if (ok)
            f.refusedStatus = word;
    } else if (name == "drop") {
        const auto n = value ? parseUnsigned(*value, 1000000) : std::nullopt;
        ok = n && *n > 0;
        if (ok)
            f.dropAfterBlocks = static_cast<int>(*n);
    } else if (name == "hang") {
        const auto n = value ? parseUnsigned(*value, 1000000) : std::nullopt;
        ok = n && *n > 0;
        if (ok)
            f.hangAfterBlocks = static_cast<int>(*n);
    } else if (name == "flashver") {
        const auto v = value ? parseVersionWord(*value) : std::nullopt;
        ok = v.has_value();
        if (ok)
            f.versionAfterFlash = *v;
    } else if (name == "readback") {
        const auto at = value ? parseUnsigned(*value, 0xFFFFFF) : std::nullopt;
        ok = at.has_value();
        if (ok)
            f.readBackCorrupt = static_cast<std::size_t>(*at);
    } else if (name == "i2cerr") {
        const auto n = value ? parseUnsigned(*value, 255) : std::nullopt;
        ok = n && *n > 0;
        if (ok)
            f.i2cBusError = static_cast<std::uint8_t>(*n);
    }
    if (!ok)
        return std::nullopt;
    return f;
}

// ADDR[:key=value,...] with the keys type, fw, hw, version, name, store, flashms.
std::optional<I2CDeviceConfig> parseI2CDevice(std::string_view text)
{
    I2CDeviceConfig d;
    const std::size_t colon = text.find(':');
    const auto address = parseUnsigned(text.substr(0, colon), 127);
    if (!address || *address == 0)
        return std::nullopt;
    d.address = static_cast<std::uint8_t>(*address);
    if (colon == std::string_view::npos)
        return d;
    for (std::string_view item : splitOn(text.substr(colon + 1), ',')) {
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = item.substr(0, eq);
        const std::string_view value = item.substr(eq + 1);
        bool ok = false;
        if (key == "type") {
            const auto t = parseType(value);
            ok = t && (d.type = *t, true);
        } else if (key == "fw") {
            ok = setFirmware(d.version, value);
        } else if (key == "hw") {
            ok = setHardware(d.version, value);
        } else if (key == "version") {
            const auto v = parseVersionWord(value);
            ok = v && (d.version = *v, true);
        } else if (key == "name") {
            ok = value.size() <= 16;
            d.name = std::string(value);
        } else if (key == "store") {
            const auto v = parseUnsigned(value, 16u * 1024 * 1024);
            ok = v && *v >= 64 && (d.storeSize = *v, true);
        } else if (key == "flashms") {
            const auto v = parseUnsigned(value, 600000);
            ok = v && (d.flashMs = static_cast<int>(*v), true);
        }
        if (!ok)
            return std::nullopt;
    }
    return d;
}

std::optional<std::vector<std::string>> configFileOptions(std::string_view text, std::string& error)
{
    std::vector<std::string> globals { "--defaults" };
    std::vector<std::vector<std::string>> modules;
    std::vector<std::string> moduleIps;
    bool inModule = false;
    int lineNo = 0;
    for (std::string_view line : splitOn(text, '\n')) {
        ++lineNo;
        line = trimBlanks(line);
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
            moduleIps.back() = value;
            continue;
        }
        auto& target = inModule ? modules.back() : globals;
        target.push_back("--" + key);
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

std::optional<ProgramOptions> parseOptions(const std::vector<std::string>& argsIn, std::string& error)
{
    ProgramOptions out;
    ModuleConfig defaults;
    std::vector<ModuleConfig> listed;
    bool toDefaults = true; // module options go to the defaults until the first --ip
    std::optional<std::uint32_t> count;
    std::optional<Ip4> baseIp;
    std::optional<int> portOffset;
    std::vector<std::string> args = argsIn;
    int configDepth = 0;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            error = "unexpected argument '" + arg + "'";
            return std::nullopt;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        auto fail = [&](const std::string& why) {
            error = "--" + name + ": " + why;
            return std::nullopt;
        };
        if (name == "help") {
            out.help = true;
            continue;
        }
        if (name == "defaults") {
            toDefaults = true;
            continue;
        }
        if (name == "manage-addresses" || name == "no-manage-addresses") {
            out.manageAddresses = name == "manage-addresses" ? AddressMode::On : AddressMode::Off;
            continue;
        }
        const auto v = value();
        if (!v)
            return fail("needs a value");
        if (name == "ip") {
            const auto ip = parseIp(*v);
            if (!ip)
                return fail("not an IPv4 address: " + *v);
            ModuleConfig m = defaults;
            m.ip = *ip;
            listed.push_back(m);
            toDefaults = false;
        } else if (name == "count") {
            const auto n = parseUnsigned(*v, 65536);
            if (!n || *n == 0)
                return fail("not a count from 1 to 65536: " + *v);
            count = static_cast<std::uint32_t>(*n);
        } else if (name == "base-ip") {
            baseIp = parseIp(*v);
            if (!baseIp)
                return fail("not an IPv4 address: " + *v);
        } else if (name == "bind") {
            if (!parseIp(*v))
                return fail("not an IPv4 address: " + *v);
            out.bindAddress = *v;
            out.bindGiven = true;
        } else if (name == "config") {
            if (++configDepth > 8)
                return fail("configuration files include each other");
            const auto text = readFile(*v);
            if (!text)
                return fail("cannot read " + *v);
            std::string why;
            const auto extra = configFileOptions(*text, why);
            if (!extra)
                return fail(*v + ": " + why);
            args.insert(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, extra->begin(), extra->end());
        } else if (name == "port-offset") {
            const auto n = parseUnsigned(*v, 50000);
            if (!n)
                return fail("not a number from 0 to 50000: " + *v);
            portOffset = static_cast<int>(*n);
        } else if (name == "udp-port" || name == "control-port" || name == "flash-port" || name == "uart-port"
                   || name == "http-port") {
            const auto n = parseUnsigned(*v, 65535);
            if (!n || *n == 0)
                return fail("not a port: " + *v);
            const auto port = static_cast<std::uint16_t>(*n);
            (name == "udp-port" ? out.ports.udp
             : name == "control-port" ? out.ports.control
             : name == "flash-port" ? out.ports.flash
             : name == "uart-port" ? out.ports.uart
                                   : out.ports.http) = port;
        } else if (moduleOptionTakesValue().count(name)) {
            ModuleConfig& target = toDefaults ? defaults : listed.back();
            if (!applyModuleOption(target, name, *v))
                return fail("value not understood: " + *v);
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }

    if (portOffset) {
        for (std::uint16_t* p : { &out.ports.udp, &out.ports.control, &out.ports.flash, &out.ports.uart,
                                  &out.ports.http }) {
            if (*p + *portOffset > 65535) {
                error = "--port-offset: ports would pass 65535";
                return std::nullopt;
            }
            *p = static_cast<std::uint16_t>(*p + *portOffset);
        }
    }
    out.modules = listed;
    if (count || baseIp) {
        const Ip4 base = baseIp ? *baseIp : defaults.ip;
        for (std::uint32_t k = 0; k < count.value_or(1); ++k) {
            const auto ip = nextAddress(base, k);
            if (!ip) {
                error = "--count: addresses run past 255.255.255.255";
                return std::nullopt;
            }
            ModuleConfig m = defaults;
            m.ip = *ip;
            out.modules.push_back(m);
        }
    }
    if (out.modules.empty())
        out.modules.push_back(defaults);
    // Two modules cannot share an address or a MAC address.
    std::map<std::uint32_t, bool> ips;
    std::map<Mac, bool> macs;
    for (const auto& m : out.modules) {
        if (!ips.emplace(readBe32(m.ip, 0), true).second) {
            error = "two modules at " + ipText(m.ip);
            return std::nullopt;
        }
        if (!macs.emplace(m.effectiveMac(), true).second) {
            error = "two modules with one MAC address (module " + ipText(m.ip) + ")";
            return std::nullopt;
        }
    }
    return out;
}

std::string usageText()
{
    return R"(ruvo-module: virtual Ruvo-TCP modules for trying the tools and for tests.

It answers like a module on every port (discovery, settings, flash loading, UART,
web server) without hardware; run it in a lab network namespace or on 127.0.0.1.

Usage: ruvo-module [options]

Modules
  --ip A.B.C.D            add a module at this address (repeatable); the module
                          options that follow apply to it
  --count N --base-ip A   add N modules at consecutive addresses from A
  --config FILE           read options from FILE (see below)
  Without --ip or --count one module runs at 192.168.16.100.
  Module options given before the first --ip apply to every module.

Module options
  --mask A.B.C.D          subnet mask (255.255.255.0)
  --mac XX-XX-XX-XX-XX-XX MAC address (02-52 followed by the four address bytes)
  --name TEXT             device name, at most 16 characters (RUVO-<last number>)
  --type T                db-reduced (1.0), db (1.2), box (8.2), T.S or 0xTTTTSSSS
  --fw MAJ.MIN --hw MAJ.MIN|none
                          firmware and hardware version (2.10 and 1.0); hw none
                          gives the older firmware-only version word
  --version-word W        the four version bytes: 0x0102030A or 1.2.3.10
  --flash-size BYTES      flash size for uploads (262144)
  --flash-ms MS           silent time while an activated image is installed (3000)
  --restart-ms MS         silent time after a plain processor reset (300)
  --tcp-timeout S  --uart-settings BYTE
  --ad C0,C1,C2,C3,C4     A/D counts; --io-dir D1,D2,D3 and --io-state S1,S2,S3
  --supply V --threshold V --outputs MASK --warnings BITS
  --inputs V1,...,V16     BOX analog inputs in volts
  --uart echo|silent      port 8000 echoes what it receives (echo)
  --i2c ADDR[:key=value,...]
                          an I2C device; keys type, fw, hw, version, name,
                          store (bytes), flashms
  --fault NAME[=VALUE]    none        no fault: clears the faults given before
                          silent      no answer on 7010, 8010 and 8004
                          late=MS     every framed answer waits MS milliseconds
                          badsum      answers carry a wrong checksum
                          split       each answer in two writes (two datagrams)
                          double      each answer twice in one write (datagram)
                          unknownvar  variable answers carry the unknown id 0x17
                          refuse[=WORD] flash blocks answered with WORD
                                      (WriteRefused)
                          drop=N      the flash connection closes after N blocks
                          hang=N      after N blocks the flash connection stays
                                      open but answers nothing more (a new
                                      connection is answered again)
                          reorder     variable read answers (7010, 8010) list
                                      the items in reverse order
                          flashver=W  version word reported after flashing, by
                                      the module and its I2C devices
                          i2ccorrupt  I2C block read-backs differ in one byte
                          i2cerr=N    I2C requests answered with bus error N
                          readback=N  the web server serves /hex.hex (the
                                      firmware read-back) with byte N (0: the
                                      first of its 55 AA lead) inverted
                          brick       after flashing the module never comes
                                      back: silent on every port for good
                          flowoff     a UART settings write leaves flow
                                      control off, whatever it asked for

Program options
  -h, --help              this text
  --version               the program's version
  --port-offset N         add N to every port (tests on 127.0.0.1 without root)
  --udp-port --control-port --flash-port --uart-port --http-port P
  --bind A.B.C.D          listen address (default: 0.0.0.0 inside a named network
                          namespace such as the lab's, 127.0.0.1 anywhere else,
                          so that a virtual module never appears on a real network)
  --manage-addresses      add each module's address to the interface of its
  --no-manage-addresses   subnet and remove it at exit (default: on as root
                          inside a named network namespace, such as the lab's)

Configuration file: "key = value" lines named like the options without "--";
keys before the first [module] section (or under [defaults]) apply to every
module; each [module] section needs an "ip" key. Lines starting with # are comments.
)";
}

} // namespace ruvo::vmod
