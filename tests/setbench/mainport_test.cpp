// Where the main port's frames go: I2C answers always, variable answers only
// while the port chooser shows the main port, everything else nowhere; which
// answers are still owed, and which of them answers an idle check.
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

TEST(MainPortAnswers, RequestsWaitUntilAsManyFramesCameIn)
{
    struct Step {
        const char* what;
        int sent;
        int frames; // -1: bytes not cut into frames
        bool waiting;
    };
    const Step steps[] = {
        { "nothing asked", 0, 0, false },
        { "one request", 1, 0, true },
        { "half a frame", 0, 0, true },
        { "its answer", 0, 1, false },
        { "an extra frame is no credit", 0, 1, false },
        { "then two requests", 2, 0, true },
        { "one answer", 0, 1, true },
        { "bytes for another page", 0, -1, false },
    };
    AnswerWatch watch;
    for (const auto& s : steps) {
        for (int i = 0; i < s.sent; ++i)
            watch.requestSent();
        if (s.frames < 0)
            watch.bytesArrivedUncut();
        for (int i = 0; i < s.frames; ++i)
            EXPECT_FALSE(watch.frameArrived()) << s.what;
        EXPECT_EQ(watch.waiting(), s.waiting) << s.what;
    }
    watch.requestSent();
    watch.reset();
    EXPECT_FALSE(watch.waiting());
}

// The answer to an idle check is known by its place among the answers owed,
// also when a person's request went out right after it.
TEST(MainPortAnswers, TheIdleChecksAnswerIsKnownByItsPlace)
{
    AnswerWatch watch;
    watch.requestSent(true);
    watch.requestSent();
    watch.requestSent(true);
    EXPECT_TRUE(watch.frameArrived());
    EXPECT_FALSE(watch.frameArrived());
    EXPECT_TRUE(watch.waiting());
    EXPECT_TRUE(watch.frameArrived());
    EXPECT_FALSE(watch.waiting());
    EXPECT_FALSE(watch.frameArrived()) << "nothing owed: shown as it is";

    watch.requestSent(true);
    watch.bytesArrivedUncut();
    EXPECT_FALSE(watch.frameArrived());
}

TEST(MainPortAnswers, TheIdleCheckReadsTheFirmwareVersionOnly)
{
    // Read (0x0021) of one id, 0x01; the checksum follows.
    EXPECT_EQ(idleCheckRequest(), (ruvo::ByteBuffer { 0x00, 0x21, 0x00, 0x00, 0x00, 0x01, 0x01, 0xFE, 0xDD }));
}

} // namespace
