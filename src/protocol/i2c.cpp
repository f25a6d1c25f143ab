/*
 * Encodes lists of I2C sub-transactions into frame data, parses them back, and takes the answers
 * apart. An answer carries no lengths of its own, so splitI2CAnswer needs the very request it
 * belongs to, in the same order.
 */
#include "i2c.h"

#include "frame.h"

namespace ruvo::protocol {

namespace {

constexpr std::uint8_t kMaxI2CAddress = 0x7F;
constexpr std::size_t kMaxWriteLength = 0xFF;
constexpr std::size_t kMaxFrameData = 0xFFFF;

} // namespace

ByteBuffer buildI2CScanRequest(std::uint16_t transaction)
{
    return buildFrame(fn::I2CScan, transaction, {});
}

// Each entry becomes address, write count, written bytes, read count: writing 0x10 to address 0x50
// and reading 2 bytes gives 50 01 10 02. An empty list or an entry that does not fit refuses the
// whole request.
std::optional<ByteBuffer> encodeI2CRequest(const std::vector<I2CSubTransaction>& subs)
{
    if (subs.empty())
        return std::nullopt;
    ByteBuffer data;
    for (const auto& sub : subs) {
        if (sub.address > kMaxI2CAddress || sub.write.size() > kMaxWriteLength)
            return std::nullopt;
        data.push_back(sub.address);
        data.push_back(static_cast<std::uint8_t>(sub.write.size()));
        data.insert(data.end(), sub.write.begin(), sub.write.end());
        data.push_back(sub.readCount);
        // Checked after each entry, because the frame's length field has 16 bits.
        if (data.size() > kMaxFrameData)
            return std::nullopt;
    }
    return data;
}

std::optional<ByteBuffer> buildI2CRequest(const std::vector<I2CSubTransaction>& subs, std::uint16_t transaction)
{
    const auto data = encodeI2CRequest(subs);
    if (!data)
        return std::nullopt;
    return buildFrame(fn::I2CTransaction, transaction, *data);
}

std::optional<std::vector<I2CSubTransaction>> parseI2CRequest(ByteView data)
{
    if (data.empty())
        return std::nullopt;
    std::vector<I2CSubTransaction> subs;
    std::size_t at = 0;
    while (at < data.size()) {
        // address and write count, then the written bytes, then the read count
        if (data.size() - at < 2)
            return std::nullopt;
        I2CSubTransaction sub;
        sub.address = data[at];
        const std::size_t writeCount = data[at + 1];
        at += 2;
        // The extra 1 is the read count that follows the written bytes, so reading it below stays
        // within the data.
        if (sub.address > kMaxI2CAddress || data.size() - at < writeCount + 1)
            return std::nullopt;
        sub.write.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
            data.begin() + static_cast<std::ptrdiff_t>(at + writeCount));
        at += writeCount;
        sub.readCount = data[at++];
        subs.push_back(std::move(sub));
    }
    return subs;
}

std::size_t i2cAnswerLength(const std::vector<I2CSubTransaction>& request)
{
    std::size_t length = 0;
    // Every entry answers with its read bytes and one status byte, so a read count of 2 takes 3
    // bytes and a pure write takes 1.
    for (const auto& sub : request)
        length += std::size_t(sub.readCount) + 1;
    return length;
}

std::optional<std::vector<I2CSubAnswer>> splitI2CAnswer(ByteView data, const std::vector<I2CSubTransaction>& request)
{
    // With the total length matched exactly, the loop needs no bounds checks of its own.
    if (data.size() != i2cAnswerLength(request))
        return std::nullopt;
    std::vector<I2CSubAnswer> answers;
    answers.reserve(request.size());
    std::size_t at = 0;
    for (const auto& sub : request) {
        I2CSubAnswer answer;
        answer.read.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
            data.begin() + static_cast<std::ptrdiff_t>(at + sub.readCount));
        at += sub.readCount;
        answer.status = data[at++];
        answers.push_back(std::move(answer));
    }
    return answers;
}

// An empty list counts as ok.
bool allI2CStatusesOk(const std::vector<I2CSubAnswer>& answers)
{
    for (const auto& answer : answers) {
        if (answer.status != kI2CStatusOk)
            return false;
    }
    return true;
}

std::vector<std::uint8_t> decodeI2CScanAnswer(ByteView data)
{
    std::vector<std::uint8_t> addresses;
    addresses.reserve(data.size());
    // Keeps the low seven bits, the width of an I2C address; 0xD0 gives 0x50.
    for (std::uint8_t byte : data)
        addresses.push_back(static_cast<std::uint8_t>(byte & kMaxI2CAddress));
    return addresses;
}

std::string i2cErrorText(std::uint8_t code)
{
    // Stays in place for codes without a text; the number is appended in every case.
    const char* text = "I2C unknown error";
    switch (code) {
    case 1:
        text = "I2C bus not ready";
        break;
    case 2:
        text = "I2C bus timeout";
        break;
    case 3:
        text = "I2C message too long";
        break;
    default:
        break;
    }
    return std::string(text) + " (error = " + std::to_string(code) + ").";
}

} // namespace ruvo::protocol
