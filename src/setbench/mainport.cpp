/*
 * Decides by a frame's function code which part of the window gets it, and builds the read that
 * tests a quiet connection. Codes not listed are dropped.
 */
#include "setbench/mainport.h"

#include "protocol/frame.h"
#include "protocol/requests.h"
#include "protocol/variables.h"

#include <array>

namespace ruvo::setbench {

FrameRoute routeFrame(std::uint16_t function, bool mainPortChosen)
{
    namespace fn = ruvo::protocol::fn;
    switch (function) {
    case fn::I2CAnswerAlt3:
    case fn::I2CAnswerAlt4:
    case fn::I2CAnswer:
        return FrameRoute::I2CAnswer;
    case fn::I2CScanAnswer:
        return FrameRoute::I2CScanAnswer;
    case fn::I2CError:
        return FrameRoute::I2CError;
    case fn::ReadAnswer:
    case fn::WriteAnswer:
        // Unlike the I2C cases above, these depend on the port chooser: with another port shown
        // the answer is dropped.
        return mainPortChosen ? FrameRoute::Variables : FrameRoute::Drop;
    default:
        return FrameRoute::Drop;
    }
}

ByteBuffer idleCheckRequest()
{
    static constexpr std::array<std::uint8_t, 1> kVersion { protocol::var::Versions };
    return *protocol::buildReadRequest(kVersion);
}

} // namespace ruvo::setbench
