#pragma once
// Cuts frames out of the datagrams that reach a scan socket. Each sender's
// bytes form a stream of their own, so a frame split over two datagrams is
// completed by the sender's next datagram even when other modules' answers
// arrive in between, and stray bytes from one sender cannot put another
// sender's frames out of step. A sender's unfinished frame is kept until its
// next datagram, also from one scan to the next.
#include "protocol/frame.h"

#include <functional>
#include <map>
#include <string>

namespace ruvo::discovery {

class SourceStreams {
public:
    // `dropRestAfterBadChecksum`: after a frame with a bad checksum the rest of
    // that datagram is dropped (true) or read on as the next frame (false).
    explicit SourceStreams(bool dropRestAfterBadChecksum)
        : dropRest_(dropRestAfterBadChecksum)
    {
    }

    // Calls `onFrame` for each complete frame with a good checksum and data, in order.
    void feed(const std::string& source, ByteView datagram, const std::function<void(const protocol::Frame&)>& onFrame);

    // Bytes held of unfinished frames, all senders together.
    std::size_t pendingBytes() const;

private:
    bool dropRest_;
    std::map<std::string, ByteBuffer> pending_;
};

} // namespace ruvo::discovery
