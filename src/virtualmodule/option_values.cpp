/*
 * Reads option values from text and refuses a value whole rather than taking the part that could
 * be read. Numbers meet in parseUnsigned, which the pair, type, version, MAC and I2C readers call
 * on the text or on pieces of it; volts alone go through strtod. setFirmware and setHardware edit
 * a version word in place, and both tell its two layouts apart by whether byte 0 is zero.
 */
#include "option_values.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace ruvo::vmod {

// The parts are views into the caller's text, which must outlive them. There is at least one part:
// "" gives one empty part and "a," gives "a" and "", so callers can check the count strictly.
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

std::optional<std::uint64_t> parseUnsigned(std::string_view s, std::uint64_t max)
{
    int base = 10;
    // A lone "0x" is too short for this branch; it is read as decimal, stops at the x and is
    // refused below.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // from_chars stops quietly at the first character it cannot use, so the end must be compared:
    // "12a" would otherwise pass as 12. Signs and blanks are refused, and a number too big for 64
    // bits comes back in ec.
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

std::optional<std::int32_t> parseVolts(std::string_view s)
{
    const std::string text(s);
    char* end = nullptr;
    // strtod needs the terminating zero that a string_view does not promise, hence the copy in
    // text.
    const double v = std::strtod(text.c_str(), &end);
    // The bounds keep the scaled result inside 32 bits: 32000 * 65536 is 2097152000. NaN passes
    // both comparisons, so isfinite has to catch it.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v) || v < -32000 || v > 32000)
        return std::nullopt;
    // 1.5 volts becomes 98304; lround takes 3.3 to 216269 where a plain cast would cut it to
    // 216268.
    return static_cast<std::int32_t>(std::lround(v * 65536.0));
}

bool setFirmware(VersionBytes& v, std::string_view text)
{
    // With hardware in byte 0 the firmware is bytes 2 and 3, one each. Otherwise its major is byte
    // 1 and its minor fills bytes 2 and 3, so "2.300" gives 0, 2, 1, 44. A refused text leaves v
    // unchanged.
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
    // Hardware major 0 would mark the word as the older layout, and a firmware minor above 255 has
    // only one byte left to fit in.
    if (!hw || hw->first == 0 || fwMinor > 255)
        return false;
    v = { static_cast<std::uint8_t>(hw->first), static_cast<std::uint8_t>(hw->second),
          static_cast<std::uint8_t>(fwMajor), static_cast<std::uint8_t>(fwMinor) };
    return true;
}

std::optional<std::uint32_t> parseType(std::string_view text)
{
    if (text == "db-reduced")
        return 0x00010000;
    if (text == "db")
        return 0x00010002;
    if (text == "box")
        return 0x00080002;
    // A dot means two halves of 16 bits, so "8.2" gives 0x00080002, the same type as "box".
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
    // Without dots exactly eight hex digits are needed, so a short word is refused instead of
    // being padded with zeros.
    if (text.size() != 8)
        return std::nullopt;
    // The prefix is put back to make parseUnsigned read hex; "01020304" would otherwise be taken
    // as decimal.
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
        // Two digits per part, so "1-2-3-4-5-6" is refused; a mix of dashes and colons fails the
        // count above.
        if (parts[i].size() != 2)
            return std::nullopt;
        const auto b = parseUnsigned("0x" + std::string(parts[i]), 255);
        if (!b)
            return std::nullopt;
        mac[i] = static_cast<std::uint8_t>(*b);
    }
    return mac;
}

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
    // Keys apply from left to right on one version word: "version" replaces what an earlier "fw"
    // or "hw" set, while one that follows it edits the new word. A colon with nothing after it
    // gives an empty item and is refused.
    for (std::string_view item : splitOn(text.substr(colon + 1), ',')) {
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = item.substr(0, eq);
        const std::string_view value = item.substr(eq + 1);
        bool ok = false;
        if (key == "type") {
            const auto t = parseType(value);
            // The comma expression stores the value only when it was read and then yields true, so
            // a stored 0 still counts as taken.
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

} // namespace ruvo::vmod
