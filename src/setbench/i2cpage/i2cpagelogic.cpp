/*
 * Holds the page's rules as functions that take text or bytes and return what to send or show.
 * Requests are built from the typed bytes and limited numbers, answers become display text, and
 * two functions translate between the hex address field and the spin box. None of them keeps state
 * between calls.
 */
#include "setbench/i2cpage/i2cpagelogic.h"

#include "protocol/frame.h"
#include "protocol/i2c.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace ruvo::setbench {

namespace {

std::string hexByte(std::uint8_t b)
{
    char out[3];
    std::snprintf(out, sizeof out, "%02X", b);
    return out;
}

// The highest address is 0x7F, so the first digit cannot exceed 7.
bool isHighAddressDigit(char c) { return c >= '0' && c <= '7'; }

// Upper-case letters as the field shows them; lower-case a to f are taken as
// the same digits.
bool isLowAddressDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Expects a character that has passed a digit check; others give a meaningless number.
int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

} // namespace

I2CSendRequest i2cSendRequest(std::uint16_t transaction, int address, std::string_view hexText, int readCount)
{
    I2CSendRequest out;
    const auto parsed = parseHexBytes(hexText, LastHexToken::FirstTwoCharacters);
    if (!parsed.ok) {
        out.error = parsed.error;
        return out;
    }
    protocol::I2CSubTransaction sub;
    // Limited before the cast, which would otherwise wrap: 256 would become address 0 instead of
    // 127.
    sub.address = static_cast<std::uint8_t>(std::clamp(address, 0, kI2CMaxAddress));
    sub.write = parsed.bytes;
    sub.readCount = static_cast<std::uint8_t>(std::clamp(readCount, 0, kI2CMaxReadCount));
    const auto frame = protocol::buildI2CRequest({ sub }, transaction);
    if (!frame) {
        out.error = "At most 255 bytes can be written in one request.";
        return out;
    }
    out.ok = true;
    out.frame = *frame;
    return out;
}

ByteBuffer i2cScanRequest() { return protocol::buildI2CScanRequest(0); }

AddressFieldChange addressFieldChanged(std::string_view text)
{
    AddressFieldChange out;
    // Damage to the prefix discards the digits too: "50" becomes "0x".
    if (text.substr(0, 2) != "0x") {
        out.text = "0x";
        return out;
    }
    text = text.substr(0, 4);
    std::string digits(text.substr(2));
    bool removed = false;
    // A bad first digit is dropped and the second moves into its place: "0x95" gives "0x5", and
    // "0x9G" gives "0x". The moved digit is not tested as a high digit here, so "0x9A" gives
    // "0xA", which a second call reduces to "0x".
    if (!digits.empty() && !isHighAddressDigit(digits[0])) {
        digits.erase(0, 1);
        removed = true;
        // The second digit is still checked in its own place.
        if (!digits.empty() && !isLowAddressDigit(digits[0]))
            digits.erase(0, 1);
    } else if (digits.size() == 2 && !isLowAddressDigit(digits[1])) {
        digits.erase(1, 1);
        removed = true;
    }
    out.text = "0x" + digits;
    if (removed) {
        out.selectAll = true;
        return out;
    }
    // A single digit may still be followed by another, so "0x5" leaves the spin box alone; "0x50"
    // gives 5 * 16 + 0 = 80.
    if (digits.size() == 2)
        out.spinValue = digitValue(digits[0]) * 16 + digitValue(digits[1]);
    return out;
}

std::optional<std::string> addressSpinChanged(std::string_view spinText)
{
    if (spinText.find("\r\n") != std::string_view::npos)
        spinText.remove_suffix(std::min<std::size_t>(2, spinText.size()));
    // Leaves the hex field as it is while the spin box is being retyped.
    if (spinText.empty())
        return std::nullopt;
    long long value = 0;
    const auto [at, ec] = std::from_chars(spinText.data(), spinText.data() + spinText.size(), value);
    // from_chars leaves value untouched on overflow, so the sign decides which end of the range is
    // taken. Text that is not wholly a number, such as "12a", counts as 0.
    if (ec == std::errc::result_out_of_range)
        value = spinText.front() == '-' ? 0 : kI2CMaxAddress;
    else if (ec != std::errc() || at != spinText.data() + spinText.size())
        value = 0;
    // 200 becomes 127 and so "0x7F".
    value = std::clamp<long long>(value, 0, kI2CMaxAddress);
    return "0x" + hexByte(static_cast<std::uint8_t>(value));
}

I2CAnswerKind i2cAnswerKind(std::uint16_t function)
{
    switch (function) {
    case protocol::fn::I2CAnswer:
    case protocol::fn::I2CAnswerAlt3:
    case protocol::fn::I2CAnswerAlt4:
        return I2CAnswerKind::Transaction;
    case protocol::fn::I2CScanAnswer:
        return I2CAnswerKind::Scan;
    case protocol::fn::I2CError:
        return I2CAnswerKind::Error;
    default:
        return I2CAnswerKind::None;
    }
}

std::string i2cAnswerLine(ByteView data)
{
    std::string line;
    for (std::uint8_t b : data)
        line += hexByte(b) + ' ';
    return line;
}

I2CScanResult i2cScanResult(ByteView data)
{
    I2CScanResult out;
    // Each data byte is one address: 50 68 gives "0x50", "0x68" and the count "2".
    for (std::uint8_t b : data)
        out.entries.push_back("0x" + hexByte(b));
    out.count = std::to_string(data.size());
    return out;
}

std::string i2cErrorAnswerText(ByteView data)
{
    // An answer without data is worded as error code 0, since there is no first byte to read.
    return protocol::i2cErrorText(data.empty() ? 0 : data[0]);
}

} // namespace ruvo::setbench
