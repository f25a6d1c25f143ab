#include "protocol/reassembler.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::protocol;

namespace {

ByteBuffer frameOf(std::uint16_t function, ByteBuffer data)
{
    return buildFrame(function, 0, data);
}

ByteBuffer concat(std::initializer_list<ByteBuffer> parts)
{
    ByteBuffer out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST(Reassembler, SplitAndJoinedFramesComeOutInOrder)
{
    const ByteBuffer a = frameOf(fn::ReadAnswer, { 0x00, 0, 1, 0, 2 });
    const ByteBuffer b = frameOf(fn::I2CScanAnswer, { 0x50, 0x51 });
    const ByteBuffer stream = concat({ a, b });
    // Every split point, one byte at a time and all at once, gives the same two frames.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        Reassembler r;
        auto frames = r.feed(ByteView(stream).first(cut));
        auto rest = r.feed(ByteView(stream).subspan(cut));
        frames.insert(frames.end(), rest.begin(), rest.end());
        ASSERT_EQ(frames.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(frames[0].function, fn::ReadAnswer);
        EXPECT_EQ(frames[1].data, (ByteBuffer { 0x50, 0x51 }));
        EXPECT_EQ(r.phase(), Reassembler::Phase::Header);
        EXPECT_EQ(r.buffered(), 0u);
    }
}

TEST(Reassembler, BadChecksumIsDroppedAndNextFrameStillRead)
{
    ByteBuffer bad = frameOf(fn::ReadAnswer, { 0x14, 5 });
    bad.back() ^= 0xFF;
    const ByteBuffer good = frameOf(fn::ReadAnswer, { 0x14, 6 });
    Reassembler r;
    const auto frames = r.feed(concat({ bad, good }));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].data, (ByteBuffer { 0x14, 6 }));
    EXPECT_EQ(r.counters().badChecksum, 1u);
}

TEST(Reassembler, EmptyFramesDroppedUnlessKept)
{
    const ByteBuffer scan = frameOf(fn::I2CScan, {});
    Reassembler dropping;
    EXPECT_TRUE(dropping.feed(scan).empty());
    EXPECT_EQ(dropping.counters().empty, 1u);
    Reassembler keeping(Reassembler::kDefaultCapacity, true);
    ASSERT_EQ(keeping.feed(scan).size(), 1u);
}

TEST(Reassembler, OversizeFrameIsSkippedWithoutWritingPastTheBuffer)
{
    // A 64-byte buffer; a frame announcing 100 data bytes is counted off whole,
    // and the frame behind it is read normally.
    Reassembler r(64);
    ByteBuffer big = frameOf(fn::FlashBlock, ByteBuffer(100, 0xAB));
    const ByteBuffer good = frameOf(fn::FlashStatus, { 'O', 'K' });
    const auto frames = r.feed(concat({ big, good }));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].function, fn::FlashStatus);
    EXPECT_EQ(r.counters().oversize, 1u);

    // The largest length field the protocol allows also fits nowhere and is skipped.
    Reassembler full;
    const ByteBuffer header { 0x00, 0x23, 0, 0, 0xFF, 0xFF };
    full.feed(header);
    EXPECT_EQ(full.phase(), Reassembler::Phase::Skipping);
    full.feed(ByteBuffer(65535 + 2, 0));
    EXPECT_EQ(full.phase(), Reassembler::Phase::Header);
    EXPECT_EQ(full.feed(good).size(), 1u);
}

TEST(Reassembler, FrameExactlyFillingTheBufferIsAccepted)
{
    Reassembler r(8 + 56);
    const auto frames = r.feed(frameOf(fn::FlashBlock, ByteBuffer(56, 1)));
    EXPECT_EQ(frames.size(), 1u);
}

TEST(Reassembler, DefaultBufferBoundary)
{
    // 65,000 bytes hold a frame of 64,992 data bytes; one more and it is skipped whole.
    const struct {
        std::size_t dataLength;
        bool delivered;
    } cases[] = { { 64992, true }, { 64993, false }, { 65535, false } };
    const ByteBuffer good = frameOf(fn::ReadAnswer, { 0x14, 0x1E });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataLength);
        Reassembler r;
        const auto frames = r.feed(concat({ frameOf(fn::ReadAnswer, ByteBuffer(c.dataLength, 0x14)), good }));
        ASSERT_EQ(frames.size(), c.delivered ? 2u : 1u);
        EXPECT_EQ(frames.back().data, (ByteBuffer { 0x14, 0x1E }));
        EXPECT_EQ(r.counters().oversize, c.delivered ? 0u : 1u);
    }
}

TEST(Reassembler, BufferGrowsWithTheFrameAndIsGivenBackAfterALargeOne)
{
    Reassembler r; // the default capacity, as every connection of the module has
    // An idle reassembler holds far less than a whole frame.
    EXPECT_LT(r.bufferCapacity(), 2048u);
    ByteBuffer big(60000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 31);
    const ByteBuffer bigFrame = frameOf(fn::WriteVariables, big);
    const ByteBuffer small = frameOf(fn::ReadVariables, { 0x00, 0x01 });
    // The big frame split anywhere, then a small one right behind it in the same read.
    const ByteBuffer stream = concat({ bigFrame, small });
    const std::size_t cuts[] = { 1, 6, 7, 30000, bigFrame.size() - 1, bigFrame.size() + 3 };
    for (std::size_t cut : cuts) {
        auto frames = r.feed(ByteView(stream).first(cut));
        const auto rest = r.feed(ByteView(stream).subspan(cut));
        frames.insert(frames.end(), rest.begin(), rest.end());
        ASSERT_EQ(frames.size(), 2u) << cut;
        EXPECT_EQ(frames[0].data, big) << cut;
        EXPECT_EQ(frames[1].data, (ByteBuffer { 0x00, 0x01 })) << cut;
        EXPECT_LT(r.bufferCapacity(), 2048u) << cut;
    }
    // A header that announces a long frame takes room only for the bytes that came.
    r.feed(ByteView(bigFrame).first(100));
    EXPECT_LT(r.bufferCapacity(), 2048u);
}
