#pragma once
// What the short read before an upgrade learnt of one module: its identity and
// versions from the control port, the I2C device's type and version through the
// pass-through, and whether its served files match the web image. Pure: the
// answers' data in, the reading filled in.
#include "common/core/bytes.h"
#include "reflasher/engine/compatibility.h"
#include "webcontent/webimage.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ruvo::fleet {

struct ModuleReading {
    std::string ip;
    bool reached = false; // type and versions were read
    std::string error;    // why the module could not be read
    std::string mac;      // "02-52-C0-A8-10-64"; empty until read
    std::string name;     // without its pad bytes
    reflasher::DeviceValues module;
    std::optional<reflasher::DeviceValues> i2c; // when the I2C device answered
    std::string i2cError;                      // why it did not
    std::optional<bool> webCurrent;            // nothing: not compared
};

// The variables the read asks for: type, MAC address, versions, name.
ByteBuffer identityRequest();

// Data of the 0x0023 answer. False when it lacks the type or the versions.
bool applyIdentityAnswer(ModuleReading& reading, ByteView data);

// A frame through the pass-through answering the I2C type/version request:
// 0x0008 carries the values, 0x0009 a bus error.
void applyI2CAnswer(ModuleReading& reading, std::uint16_t function, ByteView data);

// "02-52-C0-A8-10-64".
std::string macText(const std::array<std::uint8_t, 6>& mac);

// The device's name bytes up to the first zero, trailing spaces removed.
std::string nameText(ByteView bytes);

// True when every entry of the image is served with the same bytes (never for
// an image without entries: a module serving no file cannot be told apart); `fetch`
// returns the body served for an entry's path, nothing when the server did not
// answer it with success (or with more than the entry holds).
using FetchFunction = std::function<std::optional<ByteBuffer>(const WebEntry& entry)>;
bool servedFilesMatch(const std::vector<WebEntry>& entries, const FetchFunction& fetch);

} // namespace ruvo::fleet
