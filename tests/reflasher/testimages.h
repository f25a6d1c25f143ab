#pragma once
// Firmware and web images for the engine's tests.
#include "reflasher/images/firmwareimage.h"
#include "virtualmodule/module_config.h"
#include "virtualmodule/sample_images.h"

#include <array>
#include <string>

namespace ruvo::reflasher::test {

using Word = std::array<std::uint8_t, 4>;

// A file of `size` bytes with the header "Varnok", `type`, `version` and `minimum`.
inline ByteBuffer firmwareBytes(std::uint32_t type, Word version, Word minimum = {1, 0, 1, 0}, std::size_t size = 300)
{
    return vmod::sampleFirmware(type, version, minimum, size);
}

inline LoadedImage loaded(ImageKind kind, ByteBuffer bytes)
{
    const char* name = kind == ImageKind::Bin ? "fw.bin" : kind == ImageKind::Bi2 ? "dev.bi2" : "site.web";
    return *makeLoadedImage(kind, name, std::move(bytes)).image;
}

// The module of the tests: DB type 0x00010002, hardware 1.0, firmware 2.10, one
// I2C device at 0x50 (type 0x00200001, hardware 1.0, firmware 1.0).
inline vmod::ModuleConfig testModule()
{
    vmod::ModuleConfig c;
    c.flashMs = 3000;
    c.i2cDevices.push_back(vmod::I2CDeviceConfig {});
    return c;
}

constexpr std::uint32_t kModuleType = 0x00010002;
constexpr std::uint32_t kDeviceType = 0x00200001;

// A web image in the standard layout with a few pages.
inline ByteBuffer smallWebImage() { return vmod::sampleWebImage(); }

} // namespace ruvo::reflasher::test
