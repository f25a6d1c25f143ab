#include "reassembler.h"

namespace ruvo::protocol {

Reassembler::Reassembler(std::size_t capacity, bool keepEmpty)
    : buffer_(capacity < kFrameOverhead ? kFrameOverhead : capacity)
    , keepEmpty_(keepEmpty)
{
}

void Reassembler::reset()
{
    index_ = 0;
    needed_ = kHeaderSize;
    phase_ = Phase::Header;
}

std::vector<Frame> Reassembler::feed(ByteView bytes)
{
    std::vector<Frame> frames;
    feed(bytes, [&frames](const Frame& f) { frames.push_back(f); });
    return frames;
}

void Reassembler::feed(ByteView bytes, const std::function<void(const Frame&)>& onFrame)
{
    for (std::uint8_t byte : bytes) {
        if (phase_ == Phase::Skipping) {
            if (--needed_ == 0)
                reset();
            continue;
        }
        buffer_[index_++] = byte;
        if (--needed_ != 0)
            continue;
        if (phase_ == Phase::Header) {
            const std::size_t length = readBe16(buffer_, 4);
            needed_ = length + kChecksumSize;
            if (kFrameOverhead + length > buffer_.size()) {
                ++counters_.oversize;
                phase_ = Phase::Skipping;
                index_ = 0;
            } else {
                phase_ = Phase::Body;
            }
        } else {
            finishFrame(onFrame);
            reset();
        }
    }
}

void Reassembler::finishFrame(const std::function<void(const Frame&)>& onFrame)
{
    const std::size_t length = readBe16(buffer_, 4);
    const std::size_t covered = kHeaderSize + length;
    if (!verifyChecksum(ByteView(buffer_.data(), covered), buffer_[covered], buffer_[covered + 1])) {
        ++counters_.badChecksum;
        return;
    }
    if (length == 0 && !keepEmpty_) {
        ++counters_.empty;
        return;
    }
    Frame f;
    f.function = readBe16(buffer_, 0);
    f.transaction = readBe16(buffer_, 2);
    f.data.assign(buffer_.begin() + kHeaderSize, buffer_.begin() + static_cast<std::ptrdiff_t>(covered));
    onFrame(f);
}

} // namespace ruvo::protocol
