#pragma once
// The 4-byte version word that modules, I2C devices and image headers carry,
// and the signed version value used to compare versions.
#include <cstdint>
#include <string>

namespace ruvo {

// Major in the high 16 bits, minor in the low 16 bits; -1 means "none".
using VersionValue = std::int32_t;
constexpr VersionValue kNoVersion = -1;

constexpr VersionValue makeVersion(std::uint16_t major, std::uint16_t minor)
{
    return static_cast<VersionValue>((std::uint32_t(major) << 16) | minor);
}

struct VersionWord {
    VersionValue firmware = kNoVersion;
    VersionValue hardware = kNoVersion; // kNoVersion for the older firmware-only form
};

// b0 != 0: hardware b0.b1, firmware b2.b3. b0 == 0: firmware (b0 b1).(b2 b3), no hardware.
VersionWord decodeVersionWord(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

// "2.14"; "none" is shown as "-.-".
std::string versionText(VersionValue v);

} // namespace ruvo
