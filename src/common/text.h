#pragma once
// Small text helpers for option files and command lines.
#include <string_view>

namespace ruvo {

// `s` without the blanks (space, tab, carriage return) at either end.
inline std::string_view trimBlanks(std::string_view s)
{
    constexpr std::string_view blanks = " \t\r";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

} // namespace ruvo
