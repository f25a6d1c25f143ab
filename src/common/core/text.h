#pragma once
// Small text helpers for option files and command lines.
#include <charconv>
#include <optional>
#include <string>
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

// The whole text as a number in `base`; nothing for an empty text, a sign, a
// stray character or a value that does not fit T.
template <typename T>
std::optional<T> parseNumber(std::string_view text, int base = 10)
{
    T value {};
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// A value as a message shows it: whole when it is short (up to `keep` + 20
// bytes, where cutting would gain little), otherwise its first `keep` bytes
// (never half a UTF-8 character), "..." and its whole length, so that a huge
// value never floods a message: "abcd... (100000000 bytes)".
inline std::string shownValue(std::string_view text, std::size_t keep = 40)
{
    if (text.size() <= keep + 20)
        return std::string(text);
    std::size_t cut = keep;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

} // namespace ruvo
