#pragma once
// Where a complete frame of the main port goes, and which requests still wait
// for their answer.
#include "common/core/bytes.h"
#include "protocol/ports.h"

#include <cstdint>
#include <deque>

namespace ruvo::setbench {

// The module's ports, as the port chooser's entries name them.
enum PortEntry { SerialPort = 0, WebFilesPort = 1, MainPort = 2 };
constexpr std::uint16_t kPortOfEntry[] = { kUartPort, kFlashPort, kControlPort };

enum class FrameRoute { I2CAnswer, I2CScanAnswer, I2CError, Variables, Drop };

// Variable answers are shown only while the port chooser shows the main port.
FrameRoute routeFrame(std::uint16_t function, bool mainPortChosen);

// The harmless read that checks a quiet connection: the firmware version,
// which changes nothing a person edits.
ByteBuffer idleCheckRequest();

// The module answers every request of the main port with one frame, in order.
// A connection whose module stops answering is noticed by the answers it owes.
class AnswerWatch {
public:
    // `idleCheck`: the read sent while the connection was quiet, whose answer
    // only shows that the module is alive.
    void requestSent(bool idleCheck = false) { owed_.push_back(idleCheck); }
    // One complete frame came in; true when it answers an idle check, so that
    // it is not shown. A frame nothing was asked for is no credit.
    bool frameArrived()
    {
        if (owed_.empty())
            return false;
        const bool idleCheck = owed_.front();
        owed_.pop_front();
        return idleCheck;
    }
    // Bytes came in that are not cut into frames here (the port chooser shows
    // another port): the module is alive, and nothing is held against it.
    void bytesArrivedUncut() { owed_.clear(); }
    void reset() { owed_.clear(); }
    bool waiting() const { return !owed_.empty(); }

private:
    std::deque<bool> owed_;
};

} // namespace ruvo::setbench
