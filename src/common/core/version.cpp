/*
 * Decodes the two forms of version word and formats versions as text.
 */
#include "common/core/version.h"

namespace ruvo {

VersionWord decodeVersionWord(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    VersionWord w;
    // 2, 1, 3, 14 gives hardware 2.1 and firmware 3.14; 0, 2, 1, 4 gives firmware 2.260 (1 * 256 +
    // 4).
    if (b0 != 0) {
        w.hardware = makeVersion(b0, b1);
        w.firmware = makeVersion(b2, b3);
    } else {
        w.firmware = makeVersion(static_cast<std::uint16_t>(b1), static_cast<std::uint16_t>((b2 << 8) | b3));
    }
    return w;
}

std::string versionText(VersionValue v)
{
    if (v < 0)
        return "-.-";
    return std::to_string(std::uint32_t(v) >> 16) + "." + std::to_string(std::uint32_t(v) & 0xFFFF);
}

} // namespace ruvo
