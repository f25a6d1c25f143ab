#pragma once
// The requests the buttons of the settings page and the A/D and I/O groups
// send, built from what the fields hold. Pure: the window reads its controls
// into these values and sends the frame that comes back.
#include "common/core/bytes.h"
#include "setbench/pagestate.h"

#include <QString>

#include <array>
#include <optional>
#include <variant>

namespace ruvo::setbench {

// "Change " of the UART settings: the entry named by the combo box's text (index
// 0 when the text names no entry), plus 0x80 for flow control.
ByteBuffer baudRequest(const QString& baudText, bool flowControl);
int baudIndexOf(const QString& baudText);

// "Change " of the TCP time-out: what happens before anything is sent.
enum class TimeoutStep {
    Send,        // send the value as it is
    TooShort,    // 1..29: "Timeout must be > 30[s]", then 30 is sent
    AskDisable,  // 0: ask first; No puts 30 back and sends nothing
};
TimeoutStep timeoutStep(int seconds);
constexpr int kShortestTimeout = 30;
extern const QString kTimeoutTooShortText;
extern const QString kDisableTimeoutQuestion;

// A decimal integer as the fields hold it ("016" is 16); nothing for any other text.
std::optional<long long> decimalValue(const QString& text);

// One field of an address that cannot be sent.
struct FieldProblem {
    enum Kind { NotANumber, OutOfRange } kind = NotANumber;
    QString text; // the field's text
};
// Four dotted fields as bytes; a field that is not a decimal number, or lies
// outside 0..255, refuses the whole address.
std::variant<std::array<std::uint8_t, 4>, FieldProblem> addressBytes(const std::array<QString, 4>& fields);
// The message that names a refused field.
QString fieldProblemText(const FieldProblem& problem, const QString& what);

// The name field as single-byte characters, cut to 16 and padded with spaces.
ByteBuffer nameRequest(const QString& name);

// Direction and state masks of the DB group's lines; every box counts, hidden or not.
ByteBuffer dbIoRequest(const DbFields& db);
// The threshold position as volts16.16 and the 16 outputs.
ByteBuffer boxWriteRequestOf(const BoxFields& box);

// The address check before a connection is opened.
struct OpenAddress {
    enum Result { Valid, Invalid, ConversionError } result = Invalid;
    std::array<std::uint8_t, 4> bytes {}; // for Valid
    QString badText;                      // for ConversionError: the field that is no number
};
// Exactly three dots make four fields (the last field takes the rest of the
// text); each must be a decimal number from 0 to 255, an empty field is invalid,
// and a field that is not a number is a conversion error.
OpenAddress checkOpenAddress(const QString& text);
QString conversionErrorText(const QString& badText);

} // namespace ruvo::setbench
