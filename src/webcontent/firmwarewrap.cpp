/*
 * Builds the image in one pass: path, space, big-endian offset and length, "$$", then the content.
 */
#include "firmwarewrap.h"

namespace ruvo {

std::optional<ByteBuffer> wrapFirmwareImage(ByteView binFile)
{
    // At most 65533 bytes, so that the length with the lead still fits 16 bits.
    if (binFile.size() > kMaxFirmwareFileSize)
        return std::nullopt;
    // 8 + 1 + 4 + 2 = 15, the index of the first lead byte.
    constexpr std::uint16_t contentOffset = kFirmwareEntryPath.size() + 1 + 4 + 2;
    ByteBuffer out;
    out.reserve(contentOffset + sizeof kFirmwareLead + binFile.size());
    out.insert(out.end(), kFirmwareEntryPath.begin(), kFirmwareEntryPath.end());
    out.push_back(' ');
    appendBe16(out, contentOffset);
    appendBe16(out, static_cast<std::uint16_t>(sizeof kFirmwareLead + binFile.size()));
    out.push_back('$');
    out.push_back('$');
    out.insert(out.end(), std::begin(kFirmwareLead), std::end(kFirmwareLead));
    out.insert(out.end(), binFile.begin(), binFile.end());
    return out;
}

} // namespace ruvo
