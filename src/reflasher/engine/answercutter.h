#pragma once
// Cuts whole answers out of a TCP stream by their length field, so an answer
// split over two reads is judged once, complete, and two answers in one read are
// judged one by one. Answers are handed on as their raw bytes; their checksum is
// not looked at, as the upgrade never did.
#include "common/core/bytes.h"
#include "protocol/frame.h"

namespace ruvo::reflasher {

class AnswerCutter {
public:
    // Calls `take(ByteView)` with each answer that `bytes` completes, in order. The
    // view is valid during the call only; `take` must not feed or reset the cutter.
    // Nothing is copied or allocated once the buffer has grown to the largest answer.
    template <typename Take>
    void feed(ByteView bytes, Take&& take)
    {
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        const ByteView all(pending_);
        std::size_t at = 0;
        while (all.size() - at >= protocol::kHeaderSize) {
            const std::size_t whole = protocol::kFrameOverhead + readBe16(all.subspan(at), 4);
            if (all.size() - at < whole)
                break;
            take(all.subspan(at, whole));
            at += whole;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    void reset() { pending_.clear(); }
    std::size_t pending() const { return pending_.size(); }

private:
    ByteBuffer pending_;
};

} // namespace ruvo::reflasher
