/*
 * Formats raw variable values as the strings shown to the user, and converts threshold positions
 * and the UART byte. Voltages pass through fixedText, which limits both significant digits and
 * decimals and hands numbers too large for the precision to exponentText. The functions share no
 * state, so they can be called in any order.
 */
#include "variable_text.h"

#include <cmath>
#include <cstdio>

namespace ruvo::protocol {

namespace {

// `format` must contain "%.*f": the star takes `decimals`, which is why it is passed ahead of the
// value.
std::string printed(const char* format, double value, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, decimals, value);
    return buffer;
}

// Number of digits before the decimal point (0 or less for values below 1).
int integerDigits(double magnitude)
{
    // The magnitude must be above zero, as the logarithm of 0 is minus infinity. 1234.56 gives 3 +
    // 1 = 4, and 0.05 gives -2 + 1 = -1.
    return static_cast<int>(std::floor(std::log10(magnitude))) + 1;
}

// Scales the magnitude to an integer of `precision` digits, rounds it, then places the point after
// the first digit. 32768 with precision 4 gives 3276.8, rounded to 3277, so "3.277E4". The value
// must not be zero.
std::string exponentText(double value, int precision)
{
    const double magnitude = std::fabs(value);
    int exponent = integerDigits(magnitude) - 1;
    double mantissa = std::round(magnitude / std::pow(10.0, exponent - (precision - 1)));
    // 99996 with precision 4 rounds to 10000, one digit too many; dividing by ten and raising the
    // exponent gives "1E5" once the trailing zeros are trimmed.
    if (mantissa >= std::pow(10.0, precision)) { // rounding carried into a new digit
        mantissa /= 10.0;
        ++exponent;
    }
    std::string text = printed("%.*f", mantissa / std::pow(10.0, precision - 1), precision - 1);
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return (value < 0 ? "-" : "") + text + "E" + std::to_string(exponent);
}

std::string voltsOf(std::int32_t volts16)
{
    return fixedText(volts16 / 65536.0, 4, 1);
}

} // namespace

// A zero top byte selects the form without hardware numbers, where each firmware number takes 16
// bits instead of 8.
std::string versionLabel(std::uint32_t word)
{
    if ((word >> 24) == 0)
        return "Ver FW " + std::to_string(word >> 16) + "." + std::to_string(word & 0xFFFF);
    return "Ver HW " + std::to_string(word >> 24) + "." + std::to_string((word >> 16) & 0xFF) + " FW "
        + std::to_string((word >> 8) & 0xFF) + "." + std::to_string(word & 0xFF);
}

std::string typeText(std::uint32_t type)
{
    return std::to_string(type >> 16) + "." + std::to_string(type & 0xFFFF);
}

// Rounding is done here and not left to printf, so that 0.25 with one decimal becomes "0.3";
// printf usually rounds such a tie to even. Infinity and NaN give a plain "0" without decimals.
std::string fixedText(double value, int precision, int digits)
{
    if (!std::isfinite(value))
        return "0";
    // Rounded at whichever limit is coarser, then shown with all `digits` decimals.
    int roundAt = digits;
    // Zero skips this block because integerDigits cannot take it. For 1234.56 with precision 4,
    // four integer digits leave no decimals, so roundAt drops from 1 to 0.
    if (value != 0) {
        const int before = integerDigits(std::fabs(value));
        if (before > precision)
            return exponentText(value, precision);
        if (precision - before < roundAt)
            roundAt = precision - before;
    }
    const double scale = std::pow(10.0, roundAt);
    double rounded = std::round(value * scale) / scale;
    // -0.04 with one decimal rounds to negative zero, which compares equal to 0 and is replaced
    // here.
    if (rounded == 0)
        rounded = 0; // no "-0.0"
    if (std::fabs(rounded) >= std::pow(10.0, precision)) // 9999.95 rounds up to five digits
        return exponentText(rounded, precision);
    return printed("%.*f", rounded, digits);
}

std::string supplyText(std::int32_t volts16)
{
    return voltsOf(volts16) + " [V]";
}

std::string boxInputText(std::int32_t volts16)
{
    return voltsOf(volts16);
}

// One integer digit and two decimals use up the precision of 3, as the result stays within 0 to 5
// V.
std::string adVoltsText(std::uint16_t count)
{
    return fixedText(count * 5.0 / 65535.0, 3, 2);
}

// Other bits are ignored, so 0x02 alone gives "None". 0x05 gives " Temperature . Output current
// .", with the leading space kept.
std::string warningsText(std::uint32_t flags)
{
    std::string text;
    if (flags & 0x01)
        text += " Temperature .";
    if (flags & 0x04)
        text += " Output current .";
    if (flags & 0x10)
        text += " Low voltage .";
    if (flags & 0x40)
        text += " High voltage .";
    return text.empty() ? "None" : text;
}

// The halves-to-even result depends on the default floating-point rounding mode, which nearbyint
// follows.
int thresholdPosition(std::int32_t volts16)
{
    const float volts = static_cast<float>(volts16 / 65536.0);
    // a float times ten is exact in double; nearbyint rounds halves to even
    return static_cast<int>(std::nearbyint(static_cast<double>(volts) * 10.0));
}

std::string thresholdLabelText(int position)
{
    return fixedText(position / 10.0, 4, 1);
}

// The braces build a string from two characters; parentheses would pick the count-and-character
// constructor instead.
std::string hexByteText(std::uint8_t byte)
{
    static const char digits[] = "0123456789ABCDEF";
    return { digits[byte >> 4], digits[byte & 0x0F] };
}

std::array<std::string, 6> macFieldTexts(const std::array<std::uint8_t, 6>& mac)
{
    std::array<std::string, 6> texts;
    for (std::size_t i = 0; i < mac.size(); ++i)
        texts[i] = hexByteText(mac[i]);
    return texts;
}

std::array<std::string, 4> ipFieldTexts(const std::array<std::uint8_t, 4>& address)
{
    std::array<std::string, 4> texts;
    for (std::size_t i = 0; i < address.size(); ++i)
        texts[i] = std::to_string(address[i]);
    return texts;
}

// An index past the table, such as 6, is kept in baudIndex while baud stays empty, so encoding the
// two fields again gives the same byte.
UartSetting decodeUartSettings(std::uint8_t value)
{
    UartSetting setting;
    setting.baudIndex = static_cast<std::uint8_t>(value & 0x7F);
    setting.flowControl = (value & 0x80) != 0;
    if (setting.baudIndex < kBaudRates.size())
        setting.baud = kBaudRates[setting.baudIndex];
    return setting;
}

// The mask keeps an index above 127 from setting the flow-control bit: 0xC8 without flow control
// gives 0x48.
std::uint8_t encodeUartSettings(std::uint8_t baudIndex, bool flowControl)
{
    return static_cast<std::uint8_t>((baudIndex & 0x7F) | (flowControl ? 0x80 : 0x00));
}

} // namespace ruvo::protocol
