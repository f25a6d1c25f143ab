#include "reassembler.h"

#include <algorithm>

namespace ruvo::protocol {

namespace {

// Frames up to this size keep their buffer; a larger one is given back once it is
// handed out, so an idle connection holds no more than this.
constexpr std::size_t kKeptBuffer = 1024;

} // namespace

// The buffer grows with the bytes of the frame being read, up to the capacity.
Reassembler::Reassembler(std::size_t capacity, bool keepEmpty)
    : buffer_(kHeaderSize)
    , capacity_(capacity < kFrameOverhead ? kFrameOverhead : capacity)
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
        if (index_ == buffer_.size()) // only bytes that came in take room, whatever the header announced
            buffer_.resize(std::min(capacity_, std::max<std::size_t>(256, buffer_.size() * 2)));
        buffer_[index_++] = byte;
        if (--needed_ != 0)
            continue;
        if (phase_ == Phase::Header) {
            const std::size_t length = readBe16(buffer_, 4);
            needed_ = length + kChecksumSize;
            if (kFrameOverhead + length > capacity_) {
                ++counters_.oversize;
                phase_ = Phase::Skipping;
                index_ = 0;
            } else {
                phase_ = Phase::Body;
            }
        } else {
            finishFrame(onFrame);
            reset();
            if (buffer_.capacity() > kKeptBuffer)
                ByteBuffer(kKeptBuffer).swap(buffer_);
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
