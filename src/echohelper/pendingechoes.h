#pragma once
// The echoes the helper has sent and not yet answered: which sequence number
// went to which address, the socket its answer goes to, and until when it is
// waited for. Pure: the helper's loop does the sending and the writing.
#include "discovery/icmppacket.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ruvo::echohelper {

struct PendingEcho {
    discovery::Ipv4Bytes destination {};
    int answerFd = -1;
    std::int64_t sentMs = 0;
    std::int64_t deadlineMs = 0;
};

class PendingEchoes {
public:
    explicit PendingEchoes(std::size_t capacity)
        : capacity_(capacity)
    {
    }

    bool full() const { return echoes_.size() >= capacity_; }
    std::size_t size() const { return echoes_.size(); }

    // A sequence number no waiting echo carries (the table is not full).
    std::uint16_t freeSequence();
    void insert(std::uint16_t sequence, const PendingEcho& echo) { echoes_[sequence] = echo; }

    // The echo that `answer` is about (our identifier, its sequence number and
    // its destination), taken out of the table.
    std::optional<PendingEcho> take(const discovery::RawEchoAnswer& answer, std::uint16_t identifier);
    // The echoes whose deadline has come, taken out of the table.
    std::vector<PendingEcho> takeExpired(std::int64_t nowMs);
    // The earliest deadline of a waiting echo.
    std::optional<std::int64_t> nextDeadline() const;

private:
    std::size_t capacity_;
    std::uint16_t next_ = 0;
    std::unordered_map<std::uint16_t, PendingEcho> echoes_;
};

} // namespace ruvo::echohelper
