/*
 * Converts typed text to bytes in one pass. A shared splitter cuts the text into tokens and hands
 * each to a hexadecimal or decimal converter, which appends one byte or returns an error text. The
 * first error ends the parse.
 */
#include "setbench/bytetext/bytetext.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace ruvo::setbench {

namespace {

std::optional<std::uint8_t> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

// Starts from a fresh result, so bytes converted before the bad token are dropped and a failed
// parse carries none.
ByteTextParse failure(std::string error)
{
    ByteTextParse out;
    out.error = std::move(error);
    return out;
}

// Splits at single spaces and hands each token to `convert`, which appends
// its byte or returns an error text.
template <class Convert>
ByteTextParse splitAndConvert(std::string_view text, Convert convert)
{
    ByteTextParse out;
    std::size_t space;
    while ((space = text.find(' ')) != std::string_view::npos) {
        auto error = convert(text.substr(0, space), false, out.bytes);
        if (!error.empty())
            return failure(std::move(error));
        text.remove_prefix(space + 1);
    }
    // Text ending in a space leaves nothing here, so "12 " gives one byte, while " 12" has an
    // empty first token.
    if (!text.empty()) {
        auto error = convert(text, true, out.bytes);
        if (!error.empty())
            return failure(std::move(error));
    }
    out.ok = true;
    return out;
}

std::string hexError(std::string_view token)
{
    return std::string("'").append(token).append("' is not a valid hexadecimal value");
}

} // namespace

ByteTextParse parseHexToken(std::string_view token)
{
    ByteTextParse out;
    std::uint8_t value = 0;
    if (!token.empty()) {
        const auto low = hexDigit(token.back());
        if (!low)
            return failure(hexError(token));
        value = *low;
        // Only the last two characters are checked: "G12" gives 0x12, but "G5" fails on its high
        // digit.
        if (token.size() >= 2) {
            const auto high = hexDigit(token[token.size() - 2]);
            if (!high)
                return failure(hexError(token));
            value = static_cast<std::uint8_t>(*high << 4 | value);
        }
    }
    out.ok = true;
    out.bytes.push_back(value);
    return out;
}

ByteTextParse parseHexBytes(std::string_view text, LastHexToken last)
{
    return splitAndConvert(text, [last](std::string_view token, bool isLast, ByteBuffer& bytes) -> std::string {
        // A lone token is also the last one. With FirstTwoCharacters, "A23 A23" gives 23 A2.
        const auto read = isLast && last == LastHexToken::FirstTwoCharacters ? token.substr(0, 2) : token;
        const auto one = parseHexToken(read);
        if (!one.ok)
            return hexError(token); // the token as typed
        bytes.push_back(one.bytes.front());
        return {};
    });
}

ByteTextParse parseDecimalBytes(std::string_view text)
{
    return splitAndConvert(text, [](std::string_view token, bool, ByteBuffer& bytes) -> std::string {
        std::string_view digits = token;
        // from_chars accepts a minus but no plus, so one plus is skipped here. "+-5" keeps its
        // plus and "++5" still has one left, so both are refused.
        if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-')
            digits.remove_prefix(1);
        // Wider than the accepted range, so 2147483648 converts and is then refused by the
        // comparison; a number too big even for 64 bits is caught through ec.
        std::int64_t value = 0;
        const char* end = digits.data() + digits.size();
        const auto [at, ec] = std::from_chars(digits.data(), end, value);
        // A 32-bit integer, as the page reads it: more is an error too.
        if (digits.empty() || ec != std::errc() || at != end || value > INT32_MAX || value < INT32_MIN)
            return std::string("'").append(token).append("' is not a valid integer value");
        // 300 is 0x12C and gives 2C; -2 gives FE.
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        return {};
    });
}

} // namespace ruvo::setbench
