/*
 * Collects stream bytes in a buffer and returns copies of the answers that are complete so far.
 */
#include "answercutter.h"

#include "protocol/frame.h"

namespace ruvo::reflasher {

std::vector<ByteBuffer> AnswerCutter::feed(ByteView bytes)
{
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::vector<ByteBuffer> answers;
    std::size_t at = 0;
    // The length sits at byte 4 of the header, so it is read only once a whole header is there.
    while (pending_.size() - at >= protocol::kHeaderSize) {
        const std::size_t whole = protocol::kFrameOverhead + readBe16(ByteView(pending_).subspan(at), 4);
        if (pending_.size() - at < whole)
            break;
        const auto from = pending_.begin() + static_cast<std::ptrdiff_t>(at);
        answers.emplace_back(from, from + static_cast<std::ptrdiff_t>(whole));
        at += whole;
    }
    // Erased once after the loop; the unfinished tail waits for the next feed.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return answers;
}

} // namespace ruvo::reflasher
