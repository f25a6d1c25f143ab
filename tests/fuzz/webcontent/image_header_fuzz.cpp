// The firmware image checks against arbitrary file content: a header is read
// only from files of at least 34 bytes that carry the magic text, and the texts
// made from it are well formed.
#include "reflasher/images/firmwareimage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ruvo::ByteView file(data, size);
    const auto header = ruvo::readImageHeader(file);
    const bool valid = size >= 34 && std::string_view(reinterpret_cast<const char*>(data) + 16, 6) == "Varnok";
    if (header.has_value() != valid)
        std::abort();
    for (ruvo::ImageKind kind : {ruvo::ImageKind::Bin, ruvo::ImageKind::Bi2, ruvo::ImageKind::Web}) {
        const ruvo::ImageCheck check = ruvo::makeLoadedImage(kind, "/x/f.bin", ruvo::ByteBuffer(file.begin(), file.end()));
        if (check.image.has_value() == !check.error.empty())
            std::abort();
        if (check.image && check.image->bytes.size() != size)
            std::abort();
        if (kind != ruvo::ImageKind::Web && check.image
            && check.image->versionText.find('.') == std::string::npos)
            std::abort();
    }
    return 0;
}
