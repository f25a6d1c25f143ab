#pragma once
// The rules an image must meet before it goes onto a module or an I2C device:
// same type, the lowest firmware and the hardware range, and no downgrade across
// a major version. A downgrade within the major version is asked about, except
// in batch mode.
#include "common/core/version.h"
#include "reflasher/images/firmwareimage.h"

#include <cstdint>
#include <string>

namespace ruvo::reflasher {

// What a device reported of itself.
struct DeviceValues {
    std::uint32_t type = 0;
    VersionValue firmware = kNoVersion;
    VersionValue hardware = kNoVersion; // none for the older firmware-only version word
    bool operator==(const DeviceValues&) const = default;
};

enum class DeviceKind { Module, I2CDevice };

struct CheckVerdict {
    enum class Kind { Accept, Refuse, Ask };
    Kind kind = Kind::Accept;
    std::string text; // Refuse: the reason; Ask: the question
};

CheckVerdict checkImage(DeviceKind device, const DeviceValues& values, const ImageHeader& image, bool batch);

// True when the device now runs the image's firmware.
inline bool versionMatches(const DeviceValues& values, const ImageHeader& image)
{
    return values.firmware == image.imageFirmware;
}

inline constexpr const char* kDowngradeCaption = "Warning";
inline constexpr const char* kVersionMismatchMessage = "Device version not equal to the file version.";

} // namespace ruvo::reflasher
