#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ruvo {

// Four decimal numbers 0..255 joined by exactly three dots; nothing else.
std::optional<std::array<std::uint8_t, 4>> parseIpText(std::string_view text);

inline bool checkIpText(std::string_view text)
{
    return parseIpText(text).has_value();
}

} // namespace ruvo
