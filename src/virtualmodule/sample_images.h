#pragma once
// Images to try the upgrader with: a firmware file with a proper header
// ("Varnok", type, version word, minimum word at offset 16) and a small web site.
#include "common/core/bytes.h"
#include "module_config.h"

#include <cstdint>

namespace ruvo::vmod {

// A firmware file of `size` bytes (at least 34): filler bytes around the header.
ByteBuffer sampleFirmware(std::uint32_t type, const VersionBytes& version, const VersionBytes& minimum,
    std::size_t size);

// A standard-layout web image with an index page, a style sheet and a status page.
ByteBuffer sampleWebImage();

} // namespace ruvo::vmod
