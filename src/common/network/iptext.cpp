/*
 * Reads the text once from left to right, one field per round, and gives up at the first character
 * that does not fit.
 */
#include "common/network/iptext.h"

namespace ruvo {

std::optional<std::array<std::uint8_t, 4>> parseIpText(std::string_view text)
{
    std::array<std::uint8_t, 4> out {};
    std::size_t field = 0;
    std::size_t pos = 0;
    while (true) {
        unsigned value = 0;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + unsigned(text[pos] - '0');
            // Tested at each digit, so a long number cannot overflow: "2560" stops at 256. Leading
            // zeros pass: "010" gives 10.
            if (value > 255)
                return std::nullopt;
            ++pos;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        out[field] = static_cast<std::uint8_t>(value);
        ++field;
        if (field == 4)
            return pos == text.size() ? std::optional(out) : std::nullopt;
        if (pos >= text.size() || text[pos] != '.')
            return std::nullopt;
        ++pos;
    }
}

} // namespace ruvo
