#pragma once
// The header of an uploaded firmware image, as the module and its I2C devices
// find it in their store: the lead bytes 55 AA, then the image file, whose
// header ("Varnok", type, version word, minimum word) lies at file offset 16.
#include "module_config.h"

#include <optional>

namespace ruvo::vmod {

struct UploadedImageHeader {
    std::uint32_t type = 0;
    VersionBytes version {};
    VersionBytes minimum {};
};

// Nothing when the lead bytes or the magic text are missing or the content is too short.
std::optional<UploadedImageHeader> readUploadedImageHeader(ByteView content);

} // namespace ruvo::vmod
