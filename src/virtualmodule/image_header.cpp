/*
 * Recognises an uploaded image by its lead bytes and magic text, reads its header from fixed
 * offsets, and works out the version a device has after installing it.
 */
#include "image_header.h"

#include <algorithm>
#include <string_view>

namespace ruvo::vmod {

namespace {
constexpr std::size_t kLead = 2;
constexpr std::size_t kHeaderAt = kLead + 16;
constexpr std::size_t kHeaderSize = 18;
constexpr std::string_view kMagic = "Varnok";
} // namespace

std::optional<UploadedImageHeader> readUploadedImageHeader(ByteView content)
{
    // At least 2 + 16 + 18 = 36 bytes are needed, which keeps all reads below in range.
    if (content.size() < kHeaderAt + kHeaderSize || content[0] != 0x55 || content[1] != 0xAA)
        return std::nullopt;
    if (!std::equal(kMagic.begin(), kMagic.end(), content.begin() + kHeaderAt))
        return std::nullopt;
    UploadedImageHeader h;
    h.type = readBe32(content, kHeaderAt + 6);
    std::copy_n(content.begin() + kHeaderAt + 10, 4, h.version.begin());
    std::copy_n(content.begin() + kHeaderAt + 14, 4, h.minimum.begin());
    return h;
}

VersionBytes installedVersion(const VersionBytes& current, const VersionBytes& imageWord)
{
    if (imageWord[0] == 0 || current[0] == 0)
        return imageWord;
    // Current 01 00 02 0A with image word 03 00 03 01 gives 01 00 03 01.
    return { current[0], current[1], imageWord[2], imageWord[3] };
}

} // namespace ruvo::vmod
