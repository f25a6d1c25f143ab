/*
 * Appends each datagram to its sender's held bytes, cuts off the complete frames these now
 * contain, hands on the good ones and keeps the remainder for the next call.
 */
#include "sourcestreams.h"

namespace ruvo::discovery {

using namespace ruvo::protocol;

void SourceStreams::feed(const std::string& source, ByteView datagram,
    const std::function<void(const Frame&)>& onFrame)
{
    // `held` refers into the map throughout the loop, so `onFrame` must not feed the same source
    // again.
    ByteBuffer& held = pending_[source];
    held.insert(held.end(), datagram.begin(), datagram.end());

    std::size_t at = 0;
    while (held.size() - at >= kHeaderSize) {
        const std::size_t length = readBe16(held, at + 4);
        const std::size_t frameSize = kFrameOverhead + length;
        if (held.size() - at < frameSize)
            break; // the rest comes with the sender's next datagram
        const ByteView covered(held.data() + at, kHeaderSize + length);
        const bool good = verifyChecksum(covered, held[at + kHeaderSize + length], held[at + kHeaderSize + length + 1]);
        if (!good && dropRest_) {
            // Takes in everything held, so the erase below leaves nothing and the sender's entry
            // goes too.
            at = held.size();
            break;
        }
        if (good && length > 0) {
            Frame frame;
            frame.function = readBe16(held, at);
            frame.transaction = readBe16(held, at + 2);
            frame.data.assign(covered.begin() + kHeaderSize, covered.end());
            onFrame(frame);
        }
        // Also steps over a frame that was not handed on, for its bad checksum or for having no
        // data.
        at += frameSize;
    }
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(at));
    if (held.empty())
        pending_.erase(source);
}

std::size_t SourceStreams::pendingBytes() const
{
    std::size_t total = 0;
    for (const auto& [source, bytes] : pending_)
        total += bytes.size();
    return total;
}

} // namespace ruvo::discovery
