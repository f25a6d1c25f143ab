#pragma once
// I2C pass-through: bus scan, transactions of sub-transactions, answers and errors.
#include "common/core/bytes.h"

#include <optional>
#include <string>
#include <vector>

namespace ruvo::protocol {

constexpr std::uint8_t kI2CStatusOk = 0x87;

struct I2CSubTransaction {
    std::uint8_t address = 0;   // 7-bit
    ByteBuffer write;           // at most 255 bytes
    std::uint8_t readCount = 0; // bytes to read after the write
    bool operator==(const I2CSubTransaction&) const = default;
};

struct I2CSubAnswer {
    ByteBuffer read;
    std::uint8_t status = 0;
    bool operator==(const I2CSubAnswer&) const = default;
};

// 00 05 00 00 00 00 FF FA with transaction id 0.
ByteBuffer buildI2CScanRequest(std::uint16_t transaction = 0);
// Data of a 0x0007 request; nothing when the list is empty, an address is above
// 127, a write is longer than 255 bytes or the data would not fit one frame.
std::optional<ByteBuffer> encodeI2CRequest(const std::vector<I2CSubTransaction>& subs);
std::optional<ByteBuffer> buildI2CRequest(const std::vector<I2CSubTransaction>& subs, std::uint16_t transaction = 0);

// The module's side: the sub-transactions of a 0x0007 request's data; nothing
// when the data is empty, cut inside a sub-transaction or names an address above 127.
std::optional<std::vector<I2CSubTransaction>> parseI2CRequest(ByteView data);

// Splits a 0x0008 answer by the request's read counts; nothing when the length
// does not match the request.
std::optional<std::vector<I2CSubAnswer>> splitI2CAnswer(ByteView data, const std::vector<I2CSubTransaction>& request);

// The answer's data length the request asks for: the sum of (read count + 1).
std::size_t i2cAnswerLength(const std::vector<I2CSubTransaction>& request);

// True when every sub-transaction reported 0x87 (completed).
bool allI2CStatusesOk(const std::vector<I2CSubAnswer>& answers);

// The addresses of a 0x0006 scan answer, one per data byte, in answer order (low 7 bits).
std::vector<std::uint8_t> decodeI2CScanAnswer(ByteView data);

// "I2C bus timeout (error = 2)."
std::string i2cErrorText(std::uint8_t code);

} // namespace ruvo::protocol
