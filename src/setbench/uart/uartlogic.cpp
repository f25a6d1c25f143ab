/*
 * Turns typed text into bytes to send, and received bytes into text for two memos, without
 * touching a widget. Sending copies or parses the text and then appends the chosen end bytes.
 * Receiving takes two steps: uartReceive() decides what should happen from the line counts the
 * memos had before the block, and applyUartReceive() carries that out on two MemoText values.
 */
#include "setbench/uart/uartlogic.h"

#include "protocol/checksum.h"
#include "setbench/bytetext/bytetext.h"

#include <algorithm>

namespace ruvo::setbench {

namespace {

// Writes one to three bytes, so c may be at most 0xFFFF; the callers pass no more than 0xFF. For
// example 0xE9 becomes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Indexed by the byte itself, so the order must stay that of the codes 0x00 to 0x1F.
constexpr const char* kControlNames[] = { "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF",
    "VT", "FF", "CR", "SO", "SI", "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC",
    "FS", "GS", "RS", "US" };

// A control byte in the text memo: a middle dot, which every font has.
constexpr char32_t kControlMark = 0x00B7;

} // namespace

UartSend uartSend(UartSendMode mode, std::string_view text, UartEndBytes ends)
{
    UartSend out;
    // Ticked end bytes are not sent on their own.
    if (text.empty())
        return out;
    if (mode == UartSendMode::Ascii) {
        out.bytes.assign(text.begin(), text.end());
    } else {
        auto parsed = mode == UartSendMode::Hex ? parseHexBytes(text, LastHexToken::WholeToken) : parseDecimalBytes(text);
        if (!parsed.ok) {
            out.error = parsed.error;
            return out;
        }
        out.bytes = std::move(parsed.bytes);
    }
    if (ends.null)
        out.bytes.push_back(0x00);
    if (ends.cr)
        out.bytes.push_back(0x0D);
    if (ends.lf)
        out.bytes.push_back(0x0A);
    // The checksum is computed before appendBe16() adds to the buffer, so it covers the text and
    // the end bytes but not itself.
    if (ends.checksum)
        appendBe16(out.bytes, protocol::checksum(out.bytes));
    out.send = true;
    return out;
}

std::string uartTableLine(std::uint8_t byte)
{
    std::string line;
    // From bit 7 down, so that 0x0D reads 00001101.
    for (int bit = 7; bit >= 0; --bit)
        line += (byte >> bit) & 1 ? '1' : '0';
    static constexpr char kHex[] = "0123456789ABCDEF";
    line += '\t' + std::to_string(byte) + "\t0x" + kHex[byte >> 4] + kHex[byte & 0x0F] + '\t';
    // Control bytes by their names, so that every byte keeps one line.
    if (byte < 0x20)
        line += kControlNames[byte];
    else if (byte == 0x7F)
        line += "DEL";
    else
        appendUtf8(line, byte); // Latin-1
    return line;
}

std::string uartBlockText(ByteView block)
{
    std::string out;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const std::uint8_t b = block[i];
        // The bytes 41 0D 0A 0D 42 give "A", two line breaks and "B".
        if (b == '\r') {
            out += '\n';
            if (i + 1 < block.size() && block[i + 1] == '\n')
                ++i; // CR LF is one line break
        } else if (b == '\n') {
            out += '\n';
        } else if (b == '\t') {
            out += '\t';
        } else if (b < 0x20 || b == 0x7F) {
            appendUtf8(out, kControlMark);
        } else {
            appendUtf8(out, b); // Latin-1
        }
    }
    return out;
}

UartReceive uartReceive(ByteView block, int textMemoLines, int tableMemoLines, bool addCrAfterPacket)
{
    UartReceive r;
    // A memo with exactly 200 lines is kept; one with 201 is emptied.
    r.clearText = textMemoLines > kUartMemoLineLimit;
    r.clearTable = tableMemoLines > kUartMemoLineLimit;
    r.text = uartBlockText(block);
    r.asNewLine = addCrAfterPacket;
    r.tableLines.reserve(block.size());
    // Backwards, so that the last byte received ends up on the top line.
    for (auto it = block.rbegin(); it != block.rend(); ++it)
        r.tableLines.push_back(uartTableLine(*it));
    return r;
}

int MemoText::lineCount() const
{
    const auto breaks = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    // Text behind the last break counts as a line: "a\nb" holds two, "a\n" one and an empty text
    // none.
    return breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

void MemoText::clear()
{
    text.clear();
    caret = 0;
}

void MemoText::insertAtCaret(std::string_view s)
{
    // The text can be changed from outside without the caret, and std::string::insert throws on a
    // position behind the end.
    caret = std::min(caret, text.size());
    text.insert(caret, s);
    caret += s.size();
}

void MemoText::addLine(std::string_view s)
{
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text += s;
    text += '\n';
    caret = text.size();
}

void MemoText::prependLines(const std::vector<std::string>& lines)
{
    std::string top;
    for (const auto& line : lines)
        top += line + '\n';
    // One insertion of the joined lines keeps their order; inserting them one by one at the top
    // would reverse it. The caret then moves by the same length and stays at the same character.
    text.insert(0, top);
    caret += top.size();
}

void applyUartReceive(const UartReceive& r, MemoText& textMemo, MemoText& tableMemo)
{
    // Clearing comes first, or the new block would be wiped along with the old text.
    if (r.clearText)
        textMemo.clear();
    if (r.clearTable)
        tableMemo.clear();
    if (r.asNewLine)
        textMemo.addLine(r.text);
    else
        textMemo.insertAtCaret(r.text);
    tableMemo.prependLines(r.tableLines);
}

} // namespace ruvo::setbench
