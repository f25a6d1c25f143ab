// What the sequence takes from the module's answers on the control and flash ports.
#include "upgradesequence.h"

#include "i2cflash.h"
#include "protocol/frame.h"
#include "protocol/variables.h"

namespace ruvo::reflasher {

namespace {

std::string i2cErrorName(std::uint8_t code)
{
    switch (code) {
    case 1: return "I2C bus not ready";
    case 2: return "I2C bus timeout";
    case 3: return "I2C message too long";
    default: return "I2C unknown error";
    }
}


} // namespace

// ---- answers ---------------------------------------------------------------

// The time-out stays armed until the sequence moves on (a new request re-arms
// it; a close, a wait or the end stops it), so an answer that is not the one
// awaited does not leave the sequence waiting for ever.
void UpgradeSequence::handleAnswer(ByteView answer)
{
    if (port_ == kFlashPort)
        handleUploadAnswer(answer);
    else
        handleMainPortAnswer(answer);
    if (state_ != kIdleState)
        runStep();
}

void UpgradeSequence::handleUploadAnswer(ByteView read)
{
    const UploadStep step = upload_.handleUploadAnswer(read, link_ == Link::Open);
    if (step.state == UploadState::Failed) {
        failSequence(step.message);
        return;
    }
    if (!step.send.empty())
        send(step.send, true);
    if (step.progress)
        notify(UpgradeEvent::Progress, *step.progress);
}

void UpgradeSequence::handleMainPortAnswer(ByteView p)
{
    const std::size_t n = p.size();
    if (n >= 9 && p[0] == 0x00 && p[1] == protocol::fn::ReadAnswer) {
        // Items of 5 bytes from offset 6, as far as the data reaches.
        for (std::size_t at = protocol::kHeaderSize; at + 5 <= n - protocol::kChecksumSize; at += 5) {
            const std::uint8_t id = p[at];
            if (id == protocol::var::Type) {
                module_.type = readBe32(p, at + 1);
            } else if (id == protocol::var::Versions) {
                const VersionWord word = decodeVersionWord(p[at + 1], p[at + 2], p[at + 3], p[at + 4]);
                module_.firmware = word.firmware;
                module_.hardware = word.hardware;
            } else {
                failSequence("IP Packet error : Unknown variable");
                return;
            }
        }
    } else if (n >= 9 && p[0] == 0x00 && p[1] == protocol::fn::I2CAnswer) {
        handleI2CAnswer(p.subspan(protocol::kHeaderSize, n - protocol::kFrameOverhead));
    } else if (n == 9 && p[0] == 0x00 && p[1] == protocol::fn::I2CError) {
        handleI2CError(p[protocol::kHeaderSize]);
    } else {
        i2cBuffer_.clear();
        failI2C("Error. Invalid answer from device !");
    }
}

void UpgradeSequence::handleI2CAnswer(ByteView data)
{
    const std::uint8_t address = static_cast<std::uint8_t>(target_.i2cAddress);
    const i2cflash::Answer answer = i2cflash::decodeAnswer(data);
    switch (answer.kind) {
    case i2cflash::Answer::Kind::TypeVersion:
        device_ = answer.values;
        return;
    case i2cflash::Answer::Kind::BlockWritten:
        if (!i2cBuffer_.empty())
            send(i2cflash::readBlockRequest(address, blockIndex_ * i2cflash::kBlockSize), true);
        return;
    case i2cflash::Answer::Kind::BlockRead: {
        if (i2cBuffer_.empty())
            return;
        const std::size_t offset = blockIndex_ * i2cflash::kBlockSize;
        if (auto differs = i2cflash::firstDifference(answer.block, i2cBuffer_, offset)) {
            i2cBuffer_.clear();
            failSequence("Writing ERROR @ pos " + std::to_string(*differs));
            return;
        }
        ++blockIndex_;
        const std::size_t length = i2cBuffer_.size();
        if (length > blockIndex_ * i2cflash::kBlockSize) {
            notify(UpgradeEvent::Progress, static_cast<int>(6400 * blockIndex_ / length));
            send(i2cflash::writeBlockRequest(address, i2cBuffer_, blockIndex_ * i2cflash::kBlockSize), true);
        } else {
            notify(UpgradeEvent::Progress, 100);
            i2cBuffer_.clear();
        }
        return;
    }
    case i2cflash::Answer::Kind::FlashingStarted:
        return;
    case i2cflash::Answer::Kind::Invalid:
        i2cBuffer_.clear();
        failI2C("Error. Invalid answer from I2C device !");
        return;
    }
}

void UpgradeSequence::handleI2CError(std::uint8_t code)
{
    i2cBuffer_.clear();
    failI2C(i2cErrorName(code) + " (error = " + std::to_string(code) + ").");
}

// An I2C device that is still flashing after its wait does not acknowledge its
// address: while it may still come back, such an answer is one more try.
void UpgradeSequence::failI2C(const std::string& text)
{
    if (comeBack_ == DeviceKind::I2CDevice && retryComeBack(text))
        return;
    failSequence(text);
}

} // namespace ruvo::reflasher
