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

// The version word a device reports once it runs the image whose header says
// `imageWord`: the image's firmware with the device's own hardware version. The
// hardware part of the image's word is the highest hardware the image supports,
// so it replaces the device's only when the device reports none, or when the
// image's word is the firmware-only form (which carries no hardware at all).
VersionBytes installedVersion(const VersionBytes& current, const VersionBytes& imageWord);

} // namespace ruvo::vmod
