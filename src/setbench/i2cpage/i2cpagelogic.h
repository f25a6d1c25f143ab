#pragma once
// The I2C page without widgets: the request counter, the requests of "Send"
// and "Scan", the address field kept in step with its spin box, and the texts
// the answers put on the page. Pure code.
#include "common/core/bytes.h"
#include "setbench/bytetext/bytetext.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::setbench {

// The main window's count of I2C transaction requests; each request takes the
// low 16 bits of the incremented count as its transaction id.
class I2CRequestCounter {
public:
    std::uint16_t next()
    {
        ++count_;
        return static_cast<std::uint16_t>(count_);
    }
    std::uint32_t count() const { return count_; }

private:
    std::uint32_t count_ = 0;
};

constexpr int kI2CMaxAddress = 127;
constexpr int kI2CMaxReadCount = 50;
// The memo is emptied before a line is added once it holds more than this.
constexpr int kI2CMemoLineLimit = 200;

// "Send": the bytes typed in the hex field (the last token read by its first
// two characters), then the one-sub-transaction request with transaction id
// `transaction`. On a conversion error, or more than 255 bytes to write, `ok`
// is false, `error` says why and nothing is to be sent.
struct I2CSendRequest {
    bool ok = false;
    ByteBuffer frame;
    std::string error;
};
I2CSendRequest i2cSendRequest(std::uint16_t transaction, int address, std::string_view hexText, int readCount);

// "Scan": 00 05 00 00 00 00 FF FA.
ByteBuffer i2cScanRequest();

// The hex address field after a change. `text` is what the field shows after
// the change; `selectAll` asks for the whole text to be selected; `spinValue`
// is set when the field names a whole address for the spin box.
struct AddressFieldChange {
    std::string text;
    bool selectAll = false;
    std::optional<int> spinValue;
};
AddressFieldChange addressFieldChanged(std::string_view text);

// The spin box after a change: the text the hex field takes ("0x" and two
// upper-case digits of the value limited to 0..127), or nothing for an empty text.
std::optional<std::string> addressSpinChanged(std::string_view spinText);

// How the page takes a main-port frame.
enum class I2CAnswerKind { None, Transaction, Scan, Error };
I2CAnswerKind i2cAnswerKind(std::uint16_t function);

// A transaction answer's memo line: every data byte, status bytes included,
// as two upper-case hexadecimal digits and a space ("12 34 56 87 ").
std::string i2cAnswerLine(ByteView data);

// A scan answer: the list entries ("0x50") and the count label text.
struct I2CScanResult {
    std::vector<std::string> entries;
    std::string count;
};
I2CScanResult i2cScanResult(ByteView data);

// The box text of an error answer ("I2C bus timeout (error = 2).").
std::string i2cErrorAnswerText(ByteView data);

} // namespace ruvo::setbench
