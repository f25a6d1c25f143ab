#pragma once
// How the window shows decoded variable values. Plain text, no widgets.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ruvo::protocol {

// 0x00030009 -> "Ver FW 3.9"; 0x01020304 -> "Ver HW 1.2 FW 3.4"; 0x00020105 -> "Ver FW 2.261".
std::string versionLabel(std::uint32_t word);

// Device type, a point and the subtype in decimal: 0x00010002 -> "1.2".
std::string typeText(std::uint32_t type);

// `value` rounded to at most `precision` significant digits and at most `digits`
// decimals (halves away from zero), then shown with `digits` decimals, zeros
// filling what the precision cut off (1234.56 -> "1235.0" for 4 and 1); a number
// with more integer digits than `precision` is shown as mantissa and exponent
// ("3.277E4").
std::string fixedText(double value, int precision, int digits);

// Supply voltage (volts16.16): "24.0 [V]".
std::string supplyText(std::int32_t volts16);

// A BOX analog input voltage (volts16.16), one decimal, no unit: "11.5".
std::string boxInputText(std::int32_t volts16);

// An A/D count as volts with two decimals: 0xFFFF -> "5.00", 0x8000 -> "2.50".
std::string adVoltsText(std::uint16_t count);

// " Temperature ." " Output current ." " Low voltage ." " High voltage ." for the
// set flags, in that order; "None" when none of the four is set.
std::string warningsText(std::uint32_t flags);

// The threshold track-bar position for a threshold in volts16.16: volts x 10,
// the volts held in single precision first, rounded to the nearest integer with
// halves to even (0.25 V -> 2, 2.25 V -> 22, 4.0 V -> 40).
int thresholdPosition(std::int32_t volts16);

// The threshold label beside the track bar: position 40 -> "4.0".
std::string thresholdLabelText(int position);

// Two upper-case hexadecimal digits: 0x0B -> "0B".
std::string hexByteText(std::uint8_t byte);
std::array<std::string, 6> macFieldTexts(const std::array<std::uint8_t, 6>& mac);
std::array<std::string, 4> ipFieldTexts(const std::array<std::uint8_t, 4>& address);

// The baud rates of the UART settings byte, by index.
inline constexpr std::array<std::uint32_t, 6> kBaudRates { 4800, 9600, 19200, 38400, 57600, 115200 };

struct UartSetting {
    std::uint8_t baudIndex = 0;          // bits 0-6, the entry of the baud-rate list
    std::optional<std::uint32_t> baud;   // nothing when the index names no entry
    bool flowControl = false;            // bit 7
    bool operator==(const UartSetting&) const = default;
};

// 0x85 -> index 5 (115200 bit/s) with flow control.
UartSetting decodeUartSettings(std::uint8_t value);
// The byte written for a baud-rate entry (0..127) and the flow-control flag.
std::uint8_t encodeUartSettings(std::uint8_t baudIndex, bool flowControl);

} // namespace ruvo::protocol
