/*
 * Applies a module's faults to answer frames, giving a list of steps for a stream or a list of
 * timed datagrams. Both functions corrupt the frame first and then double or split it, so the two
 * must be kept in step. Doubling wins when both are set, and noAnswer yields an empty list.
 */
#include "fault_shaping.h"

namespace ruvo::vmod {

namespace {

ByteBuffer prepared(const Faults& faults, ByteBuffer frame)
{
    if (faults.badChecksum && !frame.empty())
        frame.back() ^= 0xFF;
    return frame;
}

ByteBuffer twice(const ByteBuffer& frame)
{
    ByteBuffer out = frame;
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

std::pair<ByteBuffer, ByteBuffer> halves(const ByteBuffer& frame)
{
    // With an odd length the second half is longer: 5 bytes are cut into 2 and 3.
    const auto cut = static_cast<std::ptrdiff_t>(frame.size() / 2);
    return { ByteBuffer(frame.begin(), frame.begin() + cut), ByteBuffer(frame.begin() + cut, frame.end()) };
}

} // namespace

StreamActions shapeForStream(const Faults& faults, const std::vector<ByteBuffer>& frames)
{
    StreamActions out;
    if (faults.noAnswer || frames.empty())
        return out;
    // Stream steps run in sequence, so one delay ahead of the first write makes the whole answer
    // late.
    if (faults.lateMs > 0)
        out.push_back(StreamAction::delay(faults.lateMs));
    for (const ByteBuffer& raw : frames) {
        const ByteBuffer frame = prepared(faults, raw);
        if (faults.doubled) {
            out.push_back(StreamAction::write(twice(frame)));
        } else if (faults.split && frame.size() > 1) {
            auto [first, second] = halves(frame);
            out.push_back(StreamAction::write(std::move(first)));
            out.push_back(StreamAction::delay(kSplitGapMs));
            out.push_back(StreamAction::write(std::move(second)));
        } else {
            out.push_back(StreamAction::write(frame));
        }
    }
    return out;
}

OutDatagrams shapeForDatagrams(const Faults& faults, const std::vector<ByteBuffer>& frames)
{
    OutDatagrams out;
    if (faults.noAnswer)
        return out;
    // Datagrams carry their own delays, so lateness is added to each: 200 ms late and split gives
    // 200 and 300.
    const int delay = faults.lateMs > 0 ? faults.lateMs : 0;
    for (const ByteBuffer& raw : frames) {
        const ByteBuffer frame = prepared(faults, raw);
        if (faults.doubled) {
            out.push_back({ twice(frame), delay });
        } else if (faults.split && frame.size() > 1) {
            auto [first, second] = halves(frame);
            out.push_back({ std::move(first), delay });
            out.push_back({ std::move(second), delay + kSplitGapMs });
        } else {
            out.push_back({ frame, delay });
        }
    }
    return out;
}

} // namespace ruvo::vmod
