#pragma once
// Everything that describes one virtual module before it starts: identity,
// settings, measured values, its I2C devices and the faults it is told to show.
#include "common/core/bytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ruvo::vmod {

using Ip4 = std::array<std::uint8_t, 4>;
using Mac = std::array<std::uint8_t, 6>;
using VersionBytes = std::array<std::uint8_t, 4>;

// How long a module with the brick fault stays silent after flashing: for good,
// as far as any run is concerned (and still within a timer's range).
constexpr int kBrickSilenceMs = 7 * 24 * 3600 * 1000;

// Faults a module can be told to show; all off by default.
struct Faults {
    bool noAnswer = false;            // silent: framed requests get no answer at all
    int lateMs = 0;                   // late=MS: every framed answer waits this long
    bool badChecksum = false;         // badsum: answers carry a wrong checksum
    bool split = false;               // split: an answer goes out in two writes / two datagrams
    bool doubled = false;             // double: an answer goes out twice in one write / datagram
    bool unknownVariable = false;     // unknownvar: variable answers carry id 0x17 after the first item
    std::optional<std::string> refusedStatus; // refuse[=WORD]: flash blocks are answered with WORD
    std::optional<int> dropAfterBlocks;       // drop=N: the flash connection closes after N blocks
    std::optional<int> hangAfterBlocks;       // hang=N: after N blocks the flash connection stays open, unanswered
    bool reorder = false;             // reorder: variable read answers list the items in reverse order
    std::optional<VersionBytes> versionAfterFlash; // flashver=WORD: reported after flashing instead
    bool i2cCorrupt = false;          // i2ccorrupt: block read-backs come back with one byte inverted
    std::uint8_t i2cBusError = 0;     // i2cerr=1..3: every I2C request is answered with this error
    std::optional<std::size_t> readBackCorrupt; // readback=OFFSET: /hex.hex is served with this byte inverted
    bool brick = false;               // brick: after an activated image's reset the module never answers again
    bool flowOff = false;             // flowoff: a UART settings write leaves flow control off, whatever it asked

    bool operator==(const Faults&) const = default;
    bool any() const { return *this != Faults {}; }
};

struct I2CDeviceConfig {
    std::uint8_t address = 0x50;
    std::uint32_t type = 0x00200001;
    VersionBytes version { 1, 0, 1, 0 };
    std::string name = "I2C device";
    std::size_t storeSize = 64 * 1024; // the device's image store
    int flashMs = -1;                  // -1: the module's flashing time
};

struct ModuleConfig {
    Ip4 ip { 192, 168, 16, 100 };
    Ip4 mask { 255, 255, 255, 0 };
    std::optional<Mac> mac;            // default: 02-52 and the four address bytes
    std::string name;                  // default: "RUVO-" and the last address number
    std::uint32_t type = 0x00010002;   // DB full 1.2
    VersionBytes version { 1, 0, 2, 10 };
    std::uint8_t tcpTimeout = 0;
    std::uint8_t uart = 5;             // 115200 bit/s, no flow control
    std::size_t flashSize = 256 * 1024;
    int flashMs = 3000;                // silent time after an activated image is reset
    int restartMs = 300;               // silent time after a plain processor reset
    std::array<std::uint16_t, 5> adCounts { 0x0000, 0x4000, 0x8000, 0xC000, 0xFFFF };
    std::array<std::uint8_t, 3> ioDirection { 0xFF, 0xFF, 0x07 };
    std::array<std::uint8_t, 3> ioState { 0, 0, 0 };
    std::int32_t boxThreshold = 0x00020000; // 2.0 V
    std::uint16_t boxOutputs = 0;
    std::array<std::int32_t, 16> boxInputs {};
    std::int32_t supply = 0x00180000;  // 24.0 V
    std::uint32_t warnings = 0;
    bool uartEcho = true;              // port 8000 behaves like a loop-back plug
    Faults faults;
    std::vector<I2CDeviceConfig> i2cDevices;

    Mac effectiveMac() const
    {
        return mac ? *mac : Mac { 0x02, 0x52, ip[0], ip[1], ip[2], ip[3] };
    }
    std::string effectiveName() const
    {
        return name.empty() ? "RUVO-" + std::to_string(ip[3]) : name;
    }
};

// "192.168.16.100"; a version word as eight hexadecimal digits ("0102030A").
std::string ipText(const Ip4& ip);
std::string versionBytesText(const VersionBytes& v);

} // namespace ruvo::vmod
