// The read-back comparison and the parts of the engine's answers that are cut
// out of a TCP stream.
#include "reflasher/engine/answercutter.h"
#include "reflasher/engine/readback.h"

#include "protocol/frame.h"

#include <gtest/gtest.h>

namespace ruvo::reflasher {
namespace {

TEST(ReadBackTest, ComparesAgainst55AAAndTheWholeFile)
{
    const ByteBuffer file {1, 2, 3, 4, 5};
    ByteBuffer body {0x55, 0xAA, 1, 2, 3, 4, 5};
    EXPECT_EQ(compareReadBack(body, file), -1);
    ByteBuffer third = body;
    third[4] = 9;
    // The result is an index into the body, not the file: the changed byte is file[2], and the two
    // lead bytes 0x55 0xAA shift it to 4.
    EXPECT_EQ(compareReadBack(third, file), 4);
    ByteBuffer lead = body;
    lead[1] = 0xAB;
    EXPECT_EQ(compareReadBack(lead, file), 1);
    // The first byte differing gives 0, the same value as a wrong length.
    ByteBuffer first = body;
    first[0] = 0;
    EXPECT_EQ(compareReadBack(first, file), 0);
    // Length counts in both directions: one byte short and, below, one byte extra each give 0,
    // although the bytes present all match.
    EXPECT_EQ(compareReadBack(ByteBuffer(body.begin(), body.end() - 1), file), 0);
    body.push_back(0);
    EXPECT_EQ(compareReadBack(body, file), 0);
}

TEST(ReadBackTest, ADifferenceAtAnyIndexIsFoundUpToTheLastByte)
{
    const ByteBuffer file {1, 2, 3, 4, 5, 6, 7, 8};
    ByteBuffer body {0x55, 0xAA};
    body.insert(body.end(), file.begin(), file.end());
    // Eight file bytes plus the two lead bytes make 10. With any other size the loop would only
    // see the wrong-length result, so the test stops here.
    ASSERT_EQ(body.size(), expectedReadBackSize(file.size()));
    for (std::size_t i = 0; i < body.size(); ++i) {
        ByteBuffer differs = body;
        // Flipping a bit makes the byte differ whatever its value was.
        differs[i] ^= 0x80;
        // Index 0 gives 0 like a wrong length: both end in the length message.
        EXPECT_EQ(compareReadBack(differs, file), static_cast<int>(i)) << i;
    }
}

TEST(ReadBackTest, UserAgentCarriesTheVersionText)
{
    EXPECT_EQ(readBackUserAgent(), "Varnok - Firmware upgrader Version 2.14 (15.03.16)");
}

TEST(AnswerCutterTest, SplitAtEveryPointGivesTheSameAnswersOnce)
{
    const ByteBuffer a = protocol::buildFrame(0x0023, 0, ByteBuffer {0x00, 0, 1, 0, 2, 0x01, 1, 0, 2, 10});
    const ByteBuffer b = protocol::buildFrame(0x0033, 0, ByteBuffer {'O', 'K', 0, 0});
    ByteBuffer stream = a;
    stream.insert(stream.end(), b.begin(), b.end());
    // Both ends are included, so one of the two feeds is empty at cut 0 and at the full size; a
    // cut at a.size() falls exactly between the answers.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        AnswerCutter cutter;
        std::vector<ByteBuffer> got;
        // Copies the bytes out of the view, so the results do not depend on how long the cutter
        // keeps its storage.
        const auto take = [&got](ByteView answer) { got.emplace_back(answer.begin(), answer.end()); };
        cutter.feed(ByteView(stream).first(cut), take);
        cutter.feed(ByteView(stream).subspan(cut), take);
        EXPECT_EQ(got, (std::vector<ByteBuffer> {a, b})) << cut;
        EXPECT_EQ(cutter.pending(), 0u);
    }
}

TEST(AnswerCutterTest, ABadChecksumIsHandedOnAsTheModuleSentIt)
{
    ByteBuffer a = protocol::buildFrame(0x0033, 0, ByteBuffer {'O', 'K', 0, 0});
    // The length is unchanged, so the end of the answer can still be found.
    a.back() ^= 0xFF;
    AnswerCutter cutter;
    std::vector<ByteBuffer> got;
    cutter.feed(a, [&got](ByteView answer) { got.emplace_back(answer.begin(), answer.end()); });
    EXPECT_EQ(got, std::vector<ByteBuffer> {a});
}

} // namespace
} // namespace ruvo::reflasher
