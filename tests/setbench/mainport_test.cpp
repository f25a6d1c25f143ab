// Where the main port's frames go: I2C answers always, variable answers only
// while the port chooser shows the main port, everything else nowhere.
#include "setbench/mainport.h"

#include <gtest/gtest.h>

using namespace ruvo::setbench;

namespace {

TEST(MainPortRoute, ByFunctionCodeAndChosenPort)
{
    struct Case {
        std::uint16_t function;
        FrameRoute onMain;
        FrameRoute elsewhere;
    };
    const Case cases[] = {
        { 0x0003, FrameRoute::I2CAnswer, FrameRoute::I2CAnswer },
        { 0x0004, FrameRoute::I2CAnswer, FrameRoute::I2CAnswer },
        { 0x0008, FrameRoute::I2CAnswer, FrameRoute::I2CAnswer },
        { 0x0006, FrameRoute::I2CScanAnswer, FrameRoute::I2CScanAnswer },
        { 0x0009, FrameRoute::I2CError, FrameRoute::I2CError },
        { 0x0023, FrameRoute::Variables, FrameRoute::Drop },
        { 0x0024, FrameRoute::Variables, FrameRoute::Drop },
        { 0x0021, FrameRoute::Drop, FrameRoute::Drop },
        { 0x0033, FrameRoute::Drop, FrameRoute::Drop },
        { 0x0005, FrameRoute::Drop, FrameRoute::Drop },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(routeFrame(c.function, true), c.onMain) << c.function;
        EXPECT_EQ(routeFrame(c.function, false), c.elsewhere) << c.function;
    }
}

} // namespace
