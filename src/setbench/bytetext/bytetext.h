#pragma once
// Bytes typed as text on Setbench's pages: tokens split at single spaces,
// each read as a hexadecimal or decimal byte. Pure code.
#include "common/core/bytes.h"

#include <string>
#include <string_view>

namespace ruvo::setbench {

// How the token after the last space is read. The I2C page takes its first two
// characters ("A23" gives A2); the UART page reads it like any other token, by
// its last two characters ("A23" gives 23).
enum class LastHexToken { FirstTwoCharacters, WholeToken };

// The outcome of a parse: the bytes, or the text of the conversion error (then
// nothing is sent).
struct ByteTextParse {
    bool ok = false;
    ByteBuffer bytes;
    std::string error;
};

// One hexadecimal token: its last character is the low digit, the one before it
// (if any) the high digit; characters before those two are ignored; an empty
// token is 0x00. 0-9, A-F and a-f are digits.
ByteTextParse parseHexToken(std::string_view token);

// Every part before a space is a token (so two spaces in a row and a leading
// space give 0x00); the text after the last space, if any, is the last token.
// An empty text gives no bytes.
ByteTextParse parseHexBytes(std::string_view text, LastHexToken last);

// The same splitting; each token is a decimal integer (an optional sign, then
// digits) of which the low 8 bits are kept (256 gives 00, -1 gives FF). An
// empty or non-numeric token is an error.
ByteTextParse parseDecimalBytes(std::string_view text);

} // namespace ruvo::setbench
