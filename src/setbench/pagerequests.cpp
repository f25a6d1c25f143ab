/*
 * Turns the settings page's texts and switches into request bytes, and checks typed values before
 * they are used. Everything works on its arguments alone, so no widget or connection is needed.
 * Number fields all go through decimalValue; addressBytes reports which field is wrong and why,
 * while checkOpenAddress splits one dotted text and sorts it into valid, unreadable or neither.
 */
#include "setbench/pagerequests.h"

#include "protocol/requests.h"
#include "protocol/variable_text.h"

namespace ruvo::setbench {

using namespace ruvo::protocol;

const QString kTimeoutTooShortText = QStringLiteral("Timeout must be > 30[s]");
const QString kDisableTimeoutQuestion = QStringLiteral("Do you really want to disable TCP timeout?");

int baudIndexOf(const QString& baudText)
{
    for (std::size_t i = 0; i < kBaudEntries.size(); ++i)
        if (kBaudEntries[i] == baudText)
            return static_cast<int>(i);
    return -1;
}

ByteBuffer baudRequest(const QString& baudText, bool flowControl)
{
    const int index = baudIndexOf(baudText);
    // A rate that is not in the list is sent as the first entry, since -1 cast to a byte would
    // become 255.
    return uartWriteRequest(encodeUartSettings(static_cast<std::uint8_t>(index < 0 ? 0 : index), flowControl));
}

TimeoutStep timeoutStep(int seconds)
{
    // Zero is tested first because it switches the timeout off and needs a question, not the "too
    // short" message.
    if (seconds == 0)
        return TimeoutStep::AskDisable;
    if (seconds > 0 && seconds < kShortestTimeout)
        return TimeoutStep::TooShort;
    return TimeoutStep::Send;
}

std::optional<long long> decimalValue(const QString& text)
{
    // An optional sign and at most 18 digits: enough for any field, never overflowing.
    qsizetype at = 0;
    if (!text.isEmpty() && (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')))
        at = 1;
    // Equal lengths mean an empty text or a lone sign. Eighteen nines still fit in a long long, so
    // the loop needs no overflow test.
    if (at == text.size() || text.size() - at > 18)
        return std::nullopt;
    long long value = 0;
    for (qsizetype i = at; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    // text[0] exists here, as an empty text has already returned. "-016" gives -16.
    return text[0] == QLatin1Char('-') ? -value : value;
}

// Stops at the first bad field, so the problem names the leftmost one.
std::variant<std::array<std::uint8_t, 4>, FieldProblem> addressBytes(const std::array<QString, 4>& fields)
{
    std::array<std::uint8_t, 4> bytes {};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto v = decimalValue(fields[i]);
        if (!v)
            return FieldProblem { FieldProblem::NotANumber, fields[i] };
        if (*v < 0 || *v > 255)
            return FieldProblem { FieldProblem::OutOfRange, fields[i] };
        bytes[i] = static_cast<std::uint8_t>(*v);
    }
    return bytes;
}

QString fieldProblemText(const FieldProblem& problem, const QString& what)
{
    if (problem.kind == FieldProblem::NotANumber)
        return conversionErrorText(problem.text);
    // Both texts go in with one arg call, so a "%1" typed into the field is not replaced in turn.
    return QStringLiteral("Each field of the %1 must be a number from 0 to 255 ('%2' is not).").arg(what, problem.text);
}

ByteBuffer nameRequest(const QString& name)
{
    // The request is built from a view into these bytes, so they need a name that outlives the
    // call.
    const QByteArray bytes = name.toLatin1();
    return nameWriteRequest(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

ByteBuffer dbIoRequest(const DbFields& db)
{
    return dbIoWriteRequest(dbIoMasksOf(db.input, db.state));
}

ByteBuffer boxWriteRequestOf(const BoxFields& box)
{
    std::uint16_t outputs = 0;
    for (int i = 0; i < kBoxChannels; ++i)
        if (box.output[i])
            outputs |= static_cast<std::uint16_t>(1u << i);
    return boxWriteRequest(thresholdFromPosition(box.threshold), outputs);
}

OpenAddress checkOpenAddress(const QString& text)
{
    OpenAddress out;
    std::array<QString, 4> fields;
    qsizetype start = 0;
    for (int i = 0; i < 3; ++i) {
        const qsizetype dot = text.indexOf(QLatin1Char('.'), start);
        if (dot < 0)
            return out; // fewer than three dots
        fields[i] = text.mid(start, dot - start);
        start = dot + 1;
    }
    // The last field takes all that follows the third dot, so "1.2.3.4.5" leaves "4.5", which is
    // reported as a conversion error.
    fields[3] = text.mid(start);
    for (int i = 0; i < 4; ++i) {
        // An empty or out-of-range field returns with the result as it started; only text that is
        // no number becomes a conversion error.
        if (fields[i].isEmpty())
            return out;
        const auto v = decimalValue(fields[i]);
        if (!v) {
            out.result = OpenAddress::ConversionError;
            out.badText = fields[i];
            return out;
        }
        if (*v < 0 || *v > 255)
            return out;
        out.bytes[i] = static_cast<std::uint8_t>(*v);
    }
    out.result = OpenAddress::Valid;
    return out;
}

QString conversionErrorText(const QString& badText)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(badText);
}

} // namespace ruvo::setbench
