#pragma once
// A module's settings as Setbench's settings page and A/D and I/O groups can
// change them, each one optional: a settings file names only what it sets, and
// what it leaves out stays as the module has it. Pure.
#include "common/core/bytes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ruvo::moduleconfig {

using Ip4 = std::array<std::uint8_t, 4>;
using Mac = std::array<std::uint8_t, 6>;

constexpr int kIoLines = 19;      // DB: I/O lines 1 to 19
constexpr int kOutputs = 16;      // BOX: outputs 1 to 16
constexpr int kNameLength = 16;   // single-byte characters
constexpr int kShortestTimeout = 30;
constexpr int kLongestTimeout = 255;
constexpr int kThresholdSteps = 120; // the threshold track bar: 0.0 to 12.0 V in 0.1 V steps

// The two families of settings the pages know, from the type variable.
enum class ModuleKind { Db, Box, Other };
ModuleKind kindOfType(std::uint32_t type);
// The I/O lines the DB group shows for a type: all 19, or the reduced model's 1-8 and 13-15.
bool lineShown(std::uint32_t type, int line);

// What the module tells about itself; read-only.
struct ModuleIdentity {
    Mac mac {};
    std::uint32_t type = 0;
    std::uint32_t versions = 0; // the version word (variable 0x01)
};
std::string typeLabel(std::uint32_t type);     // "1.2"
std::string firmwareLabel(std::uint32_t versions); // "2.10"
std::string hardwareLabel(std::uint32_t versions); // "1.0", "-.-" when the word has none

struct ModuleSettings {
    std::optional<QString> name; // at most 16 Latin-1 characters; the pad spaces are not part of it
    std::optional<Ip4> ip;
    std::optional<Ip4> mask;
    std::optional<int> tcpTimeout;  // seconds: 0 (off) or 30 to 255
    std::optional<int> baudIndex;   // entry of the baud-rate list, 0 (4800) to 5 (115200)
    std::optional<bool> flowControl;
    // DB: line k is index k-1. The state of an input line is not a setting.
    std::array<std::optional<bool>, kIoLines> lineInput;
    std::array<std::optional<bool>, kIoLines> lineState;
    // BOX: the threshold track bar's position (tenths of a volt) and output k at index k-1.
    std::optional<int> analogThreshold;
    std::array<std::optional<bool>, kOutputs> output;

    bool operator==(const ModuleSettings&) const = default;
    bool hasDbFields() const;
    bool hasBoxFields() const;
    bool hasAddressFields() const { return ip || mask; }
};

// Calls fn(key, a's field, b's field) for every setting, in document order.
// Keys: "name", "ip", "mask", "tcpTimeout", "baudRate", "flowControl",
// "ioLines.K.input", "ioLines.K.state", "analogThreshold", "outputs.K.state".
template <typename A, typename B, typename Fn>
void visitFields(A& a, B& b, Fn&& fn)
{
    fn(std::string("name"), a.name, b.name);
    fn(std::string("ip"), a.ip, b.ip);
    fn(std::string("mask"), a.mask, b.mask);
    fn(std::string("tcpTimeout"), a.tcpTimeout, b.tcpTimeout);
    fn(std::string("baudRate"), a.baudIndex, b.baudIndex);
    fn(std::string("flowControl"), a.flowControl, b.flowControl);
    for (std::size_t i = 0; i < kIoLines; ++i) {
        const std::string line = "ioLines." + std::to_string(i + 1);
        fn(line + ".input", a.lineInput[i], b.lineInput[i]);
        fn(line + ".state", a.lineState[i], b.lineState[i]);
    }
    fn(std::string("analogThreshold"), a.analogThreshold, b.analogThreshold);
    for (std::size_t i = 0; i < kOutputs; ++i)
        fn("outputs." + std::to_string(i + 1) + ".state", a.output[i], b.output[i]);
}

// `over`'s fields where it has them, `base`'s elsewhere.
ModuleSettings overlay(ModuleSettings base, const ModuleSettings& over);

// How a value reads in a difference or an error: "\"Pump 1\"", "192.168.16.7",
// "115200" for a baud-rate entry, "2.5" for a threshold position of 25.
std::string valueText(const std::string& key, const std::optional<QString>& v);
std::string valueText(const std::string& key, const std::optional<Ip4>& v);
std::string valueText(const std::string& key, const std::optional<int>& v);
std::string valueText(const std::string& key, const std::optional<bool>& v);

// The baud rate of an entry and the entry of a baud rate (nothing when none).
std::optional<int> baudRateOfIndex(int index);
std::optional<int> indexOfBaudRate(long long rate);

// A threshold position as volts text with one decimal: 25 -> "2.5".
std::string thresholdText(int position);

// "02-52-C0-A8-10-64"; nothing when the text is not six pairs of hex digits joined by '-' or ':'.
std::string macLabel(const Mac& mac);
std::optional<Mac> parseMac(std::string_view text);
std::string ipLabel(const Ip4& ip);

// A unicast address a module can take: 1.x.x.x to 223.x.x.x.
bool usableHostAddress(const Ip4& ip);
// A subnet mask: ones from the top, then zeros, at least 8 and at most 30 ones.
bool usableMask(const Ip4& mask);

} // namespace ruvo::moduleconfig
