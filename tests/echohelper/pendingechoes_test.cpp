// The echo helper's table of echoes waiting for their reply.
#include "echohelper/pendingechoes.h"

#include <gtest/gtest.h>

using ruvo::discovery::Ipv4Bytes;
using ruvo::discovery::RawEchoAnswer;
using ruvo::echohelper::PendingEcho;
using ruvo::echohelper::PendingEchoes;
namespace echostatus = ruvo::discovery::echostatus;

namespace {

const Ipv4Bytes kModule {192, 168, 16, 100};
const Ipv4Bytes kRouter {192, 168, 16, 1};

} // namespace

// The second argument of take is the identifier the helper's own echoes carry. An answer must
// agree with it and with the sequence and destination of a waiting echo; a match removes the
// entry, a mismatch leaves it for the right answer.
TEST(PendingEchoes, AnAnswerFindsItsEchoByIdentifierSequenceAndDestination)
{
    PendingEchoes table(8);
    const std::uint16_t toModule = table.freeSequence();
    table.insert(toModule, PendingEcho {kModule, 11, 0, 1000});
    const std::uint16_t toRouter = table.freeSequence();
    table.insert(toRouter, PendingEcho {kRouter, 12, 0, 1000});
    EXPECT_NE(toModule, toRouter);

    // A router's "host unreachable" that quotes the echo to `to`.
    const auto answer = [](const Ipv4Bytes& to, std::uint16_t id, std::uint16_t sequence) {
        // The sender is the router in each answer, so only the quoted destination can tell the two
        // echoes apart.
        return RawEchoAnswer {kRouter, to, id, sequence, echostatus::DestHostUnreachable};
    };
    EXPECT_FALSE(table.take(answer(kModule, 0x4321, toModule), 0x1234)) << "another sender's echo";
    EXPECT_FALSE(table.take(answer(kRouter, 0x1234, toModule), 0x1234)) << "the sequence of another destination";
    const auto found = table.take(answer(kModule, 0x1234, toModule), 0x1234);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->answerFd, 11);
    EXPECT_FALSE(table.take(answer(kModule, 0x1234, toModule), 0x1234)) << "answered twice";
    EXPECT_EQ(table.size(), 1u);
}

TEST(PendingEchoes, ExpiresAtTheDeadlineAndPassesOverSequencesInUse)
{
    PendingEchoes table(3);
    table.insert(1, PendingEcho {kModule, 1, 0, 500});
    table.insert(2, PendingEcho {kModule, 2, 0, 300});
    // The earliest deadline counts, not the first one inserted.
    EXPECT_EQ(table.nextDeadline(), 300);
    // Sequence numbers go round past the ones still waited for.
    EXPECT_EQ(table.freeSequence(), 3);
    table.insert(3, PendingEcho {kModule, 3, 0, 900});
    EXPECT_TRUE(table.full());

    EXPECT_TRUE(table.takeExpired(299).empty());
    // A deadline equal to the given time has expired: 300 and 500 go, 900 stays.
    const auto expired = table.takeExpired(500);
    ASSERT_EQ(expired.size(), 2u);
    EXPECT_EQ(table.nextDeadline(), 900);
    EXPECT_FALSE(table.full());
    table.takeExpired(900);
    // An empty table has no deadline at all, which differs from a deadline of 0.
    EXPECT_FALSE(table.nextDeadline());

    PendingEchoes round(2);
    // Numbering starts at 1, so these calls hand out 1 to 65535 and the next number would wrap to
    // 0. With 0 taken by the insert below, the search moves on to 1, which was handed out but
    // never inserted and so is free.
    for (int i = 0; i < 65535; ++i)
        round.freeSequence();
    round.insert(0, PendingEcho {kModule, 1, 0, 1});
    EXPECT_EQ(round.freeSequence(), 1) << "0 is in use";
}
