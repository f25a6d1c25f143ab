#pragma once
// Where a complete frame of the main port goes, and which requests still wait
// for their answer.
#include <cstdint>

namespace ruvo::setbench {

enum class FrameRoute { I2CAnswer, I2CScanAnswer, I2CError, Variables, Drop };

// Variable answers are shown only while the port chooser shows the main port.
FrameRoute routeFrame(std::uint16_t function, bool mainPortChosen);

// The module answers every request of the main port with one frame, in order.
// A connection whose module stops answering is noticed by the answers it owes.
class AnswerWatch {
public:
    void requestSent() { ++owed_; }
    // `frames` complete frames came in.
    void framesArrived(int frames) { owed_ = frames >= owed_ ? 0 : owed_ - frames; }
    // Bytes came in that are not cut into frames here (the port chooser shows
    // another port): the module is alive, and nothing is held against it.
    void bytesArrivedUncut() { owed_ = 0; }
    void reset() { owed_ = 0; }
    bool waiting() const { return owed_ > 0; }

private:
    int owed_ = 0;
};

} // namespace ruvo::setbench
