#pragma once
// Cuts frames out of a byte stream (a TCP connection, or the datagrams of a scan)
// one byte at a time, so that split frames and several frames per read both work.
#include "frame.h"

#include <functional>

namespace ruvo::protocol {

class Reassembler {
public:
    enum class Phase { Header, Body, Skipping };

    struct Counters {
        std::size_t badChecksum = 0;
        std::size_t oversize = 0;
        std::size_t empty = 0;
    };

    static constexpr std::size_t kDefaultCapacity = 65000;

    // Frames whose 8 + data length exceeds `capacity` are never stored: their
    // bytes are counted off and discarded, so a sender that sent the whole
    // frame stays in step. Frames with no data are dropped unless `keepEmpty`.
    explicit Reassembler(std::size_t capacity = kDefaultCapacity, bool keepEmpty = false);

    // Calls `onFrame` for each complete frame with a correct checksum, in arrival order.
    void feed(ByteView bytes, const std::function<void(const Frame&)>& onFrame);
    std::vector<Frame> feed(ByteView bytes);

    void reset();
    Phase phase() const { return phase_; }
    std::size_t buffered() const { return index_; }
    // Bytes the frame buffer holds on to now (it grows with the frame being read).
    std::size_t bufferCapacity() const { return buffer_.capacity(); }
    const Counters& counters() const { return counters_; }

private:
    void finishFrame(const std::function<void(const Frame&)>& onFrame);

    ByteBuffer buffer_;
    std::size_t capacity_;
    std::size_t index_ = 0;
    std::size_t needed_ = kHeaderSize;
    Phase phase_ = Phase::Header;
    bool keepEmpty_;
    Counters counters_;
};

} // namespace ruvo::protocol
