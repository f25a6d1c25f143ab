#pragma once
// The UART terminal page without widgets: what the three "Send" buttons send
// and what a block of received bytes does to the two memos. Pure code; texts
// are UTF-8, one character per received byte.
#include "common/core/bytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::setbench {

enum class UartSendMode { Ascii, Hex, Decimal };

// The "Add end byte" boxes: NULL, CR and LF in that order, then the checksum
// over everything before it, high byte first.
struct UartEndBytes {
    bool null = false;
    bool cr = false;
    bool lf = false;
    bool checksum = false;
};

// What a "Send" button does. `text` is the edit's text as single-byte
// characters. An empty edit sends nothing and says nothing; a conversion error
// sends nothing and `error` holds the text to show.
struct UartSend {
    bool send = false;
    ByteBuffer bytes;
    std::string error;
};
UartSend uartSend(UartSendMode mode, std::string_view text, UartEndBytes ends);

// Each memo is emptied before a block is added once it holds more than this.
constexpr int kUartMemoLineLimit = 200;

// The table memo's line for one byte: binary, decimal, hexadecimal and the
// character, tab-separated ("01001111\t79\t0x4F\tO"). Control characters are
// shown by their names ("CR", "NUL", "DEL") so that every byte keeps one line.
std::string uartTableLine(std::uint8_t byte);

// The text memo's text for a block: one character per byte, Latin-1 above
// 0x7F. CR LF, a lone CR and a lone LF break the line; a tab stays a tab;
// other control characters, 0x00 among them, are shown as a middle dot.
std::string uartBlockText(ByteView block);

// What one received block does to the memos, in this order: empty a memo that
// holds more than 200 lines, add `text` to the text memo (as a new line when
// "Add CR after each TCP packet" is checked, else at its caret) and put
// `tableLines` at the top of the table memo, first line first (newest byte first).
struct UartReceive {
    bool clearText = false;
    bool clearTable = false;
    std::string text;
    bool asNewLine = false;
    std::vector<std::string> tableLines;
};
UartReceive uartReceive(ByteView block, int textMemoLines, int tableMemoLines, bool addCrAfterPacket);

// A memo's text with its caret, as the receive routine changes it; the page's
// widgets do the same to their memos.
struct MemoText {
    std::string text;
    std::size_t caret = 0;

    int lineCount() const;
    void clear();
    // At the caret; the caret moves behind the inserted text.
    void insertAtCaret(std::string_view s);
    // On a line of its own, followed by a line break; the caret moves to the end.
    void addLine(std::string_view s);
    // Above everything else, each line followed by a line break.
    void prependLines(const std::vector<std::string>& lines);
};

// Applies one block to the two memos.
void applyUartReceive(const UartReceive& r, MemoText& textMemo, MemoText& tableMemo);

} // namespace ruvo::setbench
