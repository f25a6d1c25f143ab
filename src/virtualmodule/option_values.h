#pragma once
// The values of ruvo-module's options and configuration file: numbers, version
// words, types, addresses and I2C devices, read from text. Pure.
#include "module_config.h"

#include "common/core/text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ruvo::vmod {

// `s` cut at every `sep`, empty parts kept.
std::vector<std::string_view> splitOn(std::string_view s, char sep);

// Decimal, or hexadecimal with 0x; at most `max`.
std::optional<std::uint64_t> parseUnsigned(std::string_view s, std::uint64_t max);

// "MAJ.MIN" within the bounds.
std::optional<std::pair<std::uint16_t, std::uint16_t>> parsePair(std::string_view s, std::uint16_t maxMajor,
                                                                 std::uint16_t maxMinor);

// Volts as a decimal number, stored as volts16.16.
std::optional<std::int32_t> parseVolts(std::string_view s);

// The firmware part of a version word, keeping its hardware part (or its older form).
bool setFirmware(VersionBytes& v, std::string_view text);
// The hardware part; "none" switches to the older firmware-only form.
bool setHardware(VersionBytes& v, std::string_view text);

// Exactly N comma-separated numbers, each at most `max`.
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

// db-reduced, db, box, T.S or a number (0xTTTTSSSS).
std::optional<std::uint32_t> parseType(std::string_view text);
// 0x0102030A or 1.2.3.10.
std::optional<VersionBytes> parseVersionWord(std::string_view text);
// XX-XX-XX-XX-XX-XX or with colons.
std::optional<Mac> parseMac(std::string_view text);
// ADDR[:key=value,...] with the keys type, fw, hw, version, name, store, flashms.
std::optional<I2CDeviceConfig> parseI2CDevice(std::string_view text);

} // namespace ruvo::vmod
