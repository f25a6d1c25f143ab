#pragma once
// What the core asks the socket layer to do. Faults are expressed here as plain
// data (a delay, two writes instead of one, a close), so they can be checked
// without sockets.
#include "common/core/bytes.h"

#include <vector>

namespace ruvo::vmod {

struct StreamAction {
    enum class Kind { Write, Delay, Close };
    Kind kind = Kind::Write;
    ByteBuffer bytes; // Write: one write call on the connection
    int delayMs = 0;  // Delay: wait before the actions that follow

    static StreamAction write(ByteBuffer b) { return { Kind::Write, std::move(b), 0 }; }
    static StreamAction delay(int ms) { return { Kind::Delay, {}, ms }; }
    static StreamAction close() { return { Kind::Close, {}, 0 }; }
    bool operator==(const StreamAction&) const = default;
};
using StreamActions = std::vector<StreamAction>;

// One datagram sent from the module's address to the request's source after `delayMs`.
struct OutDatagram {
    ByteBuffer bytes;
    int delayMs = 0;
    bool operator==(const OutDatagram&) const = default;
};
using OutDatagrams = std::vector<OutDatagram>;

// Gap between the two halves of a split answer, so they reach the peer as two reads.
constexpr int kSplitGapMs = 100;

} // namespace ruvo::vmod
