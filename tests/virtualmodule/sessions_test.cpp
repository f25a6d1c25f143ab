// Connections: frames cut anywhere in the stream, the faults as actions
// (delays, split and doubled writes, bad checksums, dropped connections),
// and the UART loop-back.
#include "testsupport.h"

#include "protocol/i2c.h"
#include "protocol/requests.h"
#include "virtualmodule/fault_shaping.h"
#include "virtualmodule/options.h"
#include "virtualmodule/sessions.h"
#include "webcontent/uploadexchange.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::protocol;
using namespace ruvo::vmod;
using namespace ruvo::vmod::test;

namespace {

// Joins the bytes of the Write actions in order and skips delays and closes, so a test can compare
// what was sent without depending on how it was divided into writes.
ByteBuffer written(const StreamActions& actions)
{
    ByteBuffer out;
    for (const auto& a : actions)
        if (a.kind == StreamAction::Kind::Write)
            out.insert(out.end(), a.bytes.begin(), a.bytes.end());
    return out;
}

// Counts the actions of one kind, for tests that care whether something is written or closed but
// not about the bytes.
std::size_t count(const StreamActions& actions, StreamAction::Kind kind)
{
    return std::size_t(std::count_if(actions.begin(), actions.end(), [kind](const StreamAction& a) { return a.kind == kind; }));
}

} // namespace

TEST(VirtualModuleSessions, RequestsCutAnywhereAreAnsweredOnceInOrder)
{
    FakeClock clock;
    ModuleConfig cfg = dbModule();
    cfg.i2cDevices.push_back({});
    VirtualModule m(cfg, clock.clock());
    ByteBuffer stream = versionCheckRequest();
    const ByteBuffer scan = buildI2CScanRequest(); // no data: must not be dropped
    stream.insert(stream.end(), scan.begin(), scan.end());
    // Both ends are included: at cut 0 the first feed is empty, at stream.size() the second one
    // is. Every position between them is tried too, inside either frame or on their border.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        // A new session for each cut, so that no partial frame is carried over from the round
        // before; the module itself is shared.
        ControlSession s(m);
        ByteBuffer out = written(s.feed(ByteView(stream).first(cut)));
        const ByteBuffer rest = written(s.feed(ByteView(stream).subspan(cut)));
        out.insert(out.end(), rest.begin(), rest.end());
        Reassembler r(Reassembler::kDefaultCapacity, true);
        const auto frames = r.feed(out);
        // A larger count would mean a request answered twice, a smaller one a request lost at the
        // cut. It must hold before the frames are indexed.
        ASSERT_EQ(frames.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(frames[0].function, fn::ReadAnswer);
        EXPECT_EQ(frames[1].function, fn::I2CScanAnswer);
    }
}

TEST(VirtualModuleSessions, FaultsShapeTheAnswer)
{
    const ByteBuffer answer = buildFrame(fn::ReadAnswer, 0, ByteBuffer { 0x14, 0x05 });
    ByteBuffer corrupted = answer;
    // Flipping all bits of the last byte, which belongs to the checksum, leaves the rest of the
    // frame intact.
    corrupted.back() ^= 0xFF;
    ByteBuffer twice = answer;
    twice.insert(twice.end(), answer.begin(), answer.end());
    // The cut after 5 bytes falls inside the 6-byte header, between the two length bytes, so the
    // receiver cannot know the frame's length from the first piece.
    const ByteBuffer first(answer.begin(), answer.begin() + 5);
    const ByteBuffer second(answer.begin() + 5, answer.end());
    struct Case {
        const char* what;
        std::string fault;
        StreamActions stream;
        OutDatagrams datagrams;
    };
    // A stream carries waiting time as a separate delay action before the write, while a datagram
    // carries it as a number beside its bytes. Hence "late" has two stream actions but one
    // datagram.
    const Case cases[] = {
        { "no fault", "", { StreamAction::write(answer) }, { { answer, 0 } } },
        { "silent", "silent", {}, {} },
        { "none after silent", "none", { StreamAction::write(answer) }, { { answer, 0 } } },
        { "late", "late=600", { StreamAction::delay(600), StreamAction::write(answer) }, { { answer, 600 } } },
        { "badsum", "badsum", { StreamAction::write(corrupted) }, { { corrupted, 0 } } },
        { "split", "split",
          { StreamAction::write(first), StreamAction::delay(kSplitGapMs), StreamAction::write(second) },
          { { first, 0 }, { second, kSplitGapMs } } },
        { "double", "double", { StreamAction::write(twice) }, { { twice, 0 } } },
    };
    for (const Case& c : cases) {
        Faults f;
        // Starts the "none" row as a muted module; otherwise that row would pass even if "none"
        // did nothing.
        f.noAnswer = c.fault == "none"; // none clears what was given before
        if (!c.fault.empty())
            f = *applyFault(f, c.fault);
        EXPECT_EQ(shapeForStream(f, { answer }), c.stream) << c.what;
        EXPECT_EQ(shapeForDatagrams(f, { answer }), c.datagrams) << c.what;
    }
}

TEST(VirtualModuleSessions, UnknownVariableFaultSlipsAnUnknownIdBehindTheFirstItem)
{
    FakeClock clock;
    ModuleConfig cfg = dbModule();
    cfg.faults.unknownVariable = true;
    VirtualModule m(cfg, clock.clock());
    const auto read = ask(m, versionCheckRequest(), Port::Control);
    ASSERT_EQ(read.size(), 1u);
    // The first item is ID 0x00 with four value bytes. The unknown ID with a single byte comes
    // next, and item 0x01 with 1, 0, 2, 10 follows unchanged.
    EXPECT_EQ(read[0].data, (ByteBuffer { 0x00, 0, 1, 0, 2, kUnknownVariableId, 0x00, 0x01, 1, 0, 2, 10 }));
    const auto write = ask(m, tcpTimeoutWriteRequest(4), Port::Control);
    // This answer has only one item, so the unknown ID ends up last.
    EXPECT_EQ(write.at(0).data, (ByteBuffer { 0x14, 4, kUnknownVariableId, 0x00 }));
}

TEST(VirtualModuleSessions, DropFaultClosesTheFlashConnectionAfterNBlocks)
{
    FakeClock clock;
    ModuleConfig cfg = dbModule();
    cfg.faults.dropAfterBlocks = 2;
    VirtualModule m(cfg, clock.clock());
    FlashSession s(m);
    const ByteBuffer image(64 * 4, 0x33);
    // The erase is no block and does not count towards the two.
    EXPECT_EQ(count(s.feed(eraseRequest()), StreamAction::Kind::Close), 0u);
    EXPECT_EQ(count(s.feed(blockFrame(image, 0)), StreamAction::Kind::Close), 0u);
    // The second block reaches the limit, so its answer and the close come out of the same feed.
    const StreamActions second = s.feed(blockFrame(image, 1));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].kind, StreamAction::Kind::Write); // the block's status comes first
    EXPECT_EQ(second[1].kind, StreamAction::Kind::Close);
    // Once it has asked for the close, the session gives no further actions, even for a valid
    // block.
    EXPECT_TRUE(s.feed(blockFrame(image, 2)).empty());
    // A new connection counts again from zero.
    FlashSession again(m);
    // The count belongs to the session, not to the module: one block here is the first of two, so
    // nothing closes yet.
    EXPECT_EQ(count(again.feed(blockFrame(image, 0)), StreamAction::Kind::Close), 0u);
}

TEST(VirtualModuleSessions, HangFaultLeavesTheFlashConnectionOpenAndUnansweredAfterNBlocks)
{
    FakeClock clock;
    ModuleConfig cfg = dbModule();
    cfg.faults.hangAfterBlocks = 2;
    VirtualModule m(cfg, clock.clock());
    FlashSession s(m);
    const ByteBuffer image(64 * 4, 0x44);
    EXPECT_EQ(count(s.feed(eraseRequest()), StreamAction::Kind::Write), 1u);
    EXPECT_EQ(count(s.feed(blockFrame(image, 0)), StreamAction::Kind::Write), 1u);
    // The second block is still answered; a third in the same read is not.
    ByteBuffer two = blockFrame(image, 1);
    // Sent in one read with block 1, so the limit must take effect between two frames of the same
    // feed and not just at the next one.
    const ByteBuffer third = blockFrame(image, 2);
    two.insert(two.end(), third.begin(), third.end());
    // The expected bytes come from handing block 1 to the module directly, past the session and
    // its count. The module thus gets that block twice, and the size check below relies on the
    // repeat not lengthening the content.
    EXPECT_EQ(s.feed(two), (StreamActions { StreamAction::write(m.handleFrame(*parseFrame(blockFrame(image, 1)), Port::Flash).frames.at(0)) }));
    // Every later frame on that connection, an erase included, goes unanswered and the connection stays.
    for (const ByteBuffer& later : { blockFrame(image, 3), eraseRequest(), blockFrame(image, 0) })
        EXPECT_TRUE(s.feed(later).empty());
    // The hung blocks were not written.
    EXPECT_EQ(m.flashContent().size(), 64u * 2);
    // A new connection is answered again, up to the same count.
    FlashSession again(m);
    EXPECT_EQ(count(again.feed(eraseRequest()), StreamAction::Kind::Write), 1u);
    EXPECT_EQ(count(again.feed(blockFrame(image, 0)), StreamAction::Kind::Write), 1u);
    EXPECT_EQ(count(again.feed(blockFrame(image, 1)), StreamAction::Kind::Write), 1u);
    EXPECT_TRUE(again.feed(blockFrame(image, 2)).empty());
}

TEST(VirtualModuleSessions, ResetClosesTheConnectionAndLaterConnectionsUntilTheModuleIsBack)
{
    FakeClock clock;
    VirtualModule m(dbModule(), clock.clock());
    ControlSession s(m);
    ByteBuffer stream = processorResetRequest();
    const ByteBuffer after = versionCheckRequest();
    stream.insert(stream.end(), after.begin(), after.end());
    // The version request behind the reset in the same read must not be answered; the close is the
    // only action.
    EXPECT_EQ(s.feed(stream), (StreamActions { StreamAction::close() }));
    ControlSession during(m);
    // A connection made during the restart is closed at its first request instead of being
    // answered.
    EXPECT_EQ(during.feed(versionCheckRequest()), (StreamActions { StreamAction::close() }));
    // The fake clock moves on by exactly the restart time, so the module must be back at that
    // moment and the test never really waits.
    clock.advance(m.config().restartMs);
    ControlSession later(m);
    EXPECT_EQ(count(later.feed(versionCheckRequest()), StreamAction::Kind::Write), 1u);
}

TEST(VirtualModuleSessions, OversizeAndGarbageStreamsNeverHangTheSession)
{
    FakeClock clock;
    VirtualModule m(dbModule(), clock.clock());
    ControlSession s(m);
    // A header announcing 65,535 data bytes: they are counted off, then the stream is in step again.
    ByteBuffer stream = { 0x00, 0x21, 0x00, 0x00, 0xFF, 0xFF };
    // The announced data plus two checksum bytes, 6 + 65535 + 2 = 65543 bytes in all.
    stream.resize(stream.size() + 0xFFFF + 2, 0x00);
    EXPECT_TRUE(written(s.feed(stream)).empty());
    // Uses the same session on purpose: if even one byte too many or too few had been skipped,
    // this request would be read out of step and get no answer.
    EXPECT_EQ(count(s.feed(versionCheckRequest()), StreamAction::Kind::Write), 1u);
}

TEST(VirtualModuleSessions, UartEchoesOrStaysSilent)
{
    for (bool echo : { true, false }) {
        FakeClock clock;
        ModuleConfig cfg = dbModule();
        cfg.uartEcho = echo;
        VirtualModule m(cfg, clock.clock());
        UartSession s(m);
        // The zero byte in the middle shows that the echo works on raw bytes; treating them as a C
        // string would cut the answer after six.
        const ByteBuffer bytes = { 'v', 'a', 'r', 'n', 'o', 'k', 0x00, 0x0D };
        EXPECT_EQ(written(s.feed(bytes)), echo ? bytes : ByteBuffer {});
    }
}
