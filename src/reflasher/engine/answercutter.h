#pragma once
// Cuts whole answers out of a TCP stream by their length field, so an answer
// split over two reads is judged once, complete, and two answers in one read are
// judged one by one. Answers are handed on as their raw bytes; their checksum is
// not looked at, as the upgrade never did.
#include "common/bytes.h"

#include <vector>

namespace ruvo::reflasher {

class AnswerCutter {
public:
    std::vector<ByteBuffer> feed(ByteView bytes);
    void reset() { pending_.clear(); }
    std::size_t pending() const { return pending_.size(); }

private:
    ByteBuffer pending_;
};

} // namespace ruvo::reflasher
