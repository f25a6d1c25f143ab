/*
 * Plays the module's side of a web image upload without a connection. A session's start takes the
 * image and returns the erase request; from then on each answer passed to handleUploadAnswer
 * returns a step with the next block to send, the progress, the state and whether to close. The
 * tests build those answers by hand and feed them in order, first MemoryErased and then
 * BytesWritten for each block. Two behaviours share this path but differ in how they read an
 * answer, count progress and decide that the upload is over. An upload that ends, well or badly,
 * drops its image.
 */
#include "webcontent/uploadexchange.h"

#include "protocol/frame.h"

#include <gtest/gtest.h>

namespace ruvo {
namespace {

// A status answer as a module sends it: the word, two further bytes, the checksum.
ByteBuffer status(std::string_view word, ByteBuffer tail = {0x00, 0x00})
{
    // The tail is a parameter because the behaviours treat it differently: one cuts two bytes off
    // before it compares the word, the other searches the whole text.
    ByteBuffer data(word.begin(), word.end());
    data.insert(data.end(), tail.begin(), tail.end());
    return protocol::buildFrame(protocol::fn::FlashStatus, 0, data);
}

// The pattern repeats after 256 bytes, so four blocks in a row differ from each other and a
// swapped or repeated neighbour shows up.
ByteBuffer imageOf(std::size_t size)
{
    ByteBuffer image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return image;
}

// The range must lie inside the buffer; nothing here checks it.
ByteBuffer slice(const ByteBuffer& b, std::size_t from, std::size_t count)
{
    return ByteBuffer(b.begin() + static_cast<std::ptrdiff_t>(from),
        b.begin() + static_cast<std::ptrdiff_t>(from + count));
}

TEST(UploadFrames, EraseRequest)
{
    // Function 0x0031 without data. The last two bytes are the complement of 0x0031, 0xFFCE.
    EXPECT_EQ(eraseRequest(), (ByteBuffer{0x00, 0x31, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xCE}));
}

TEST(UploadFrames, BlocksOfA118ByteImage)
{
    // 118 bytes are one full block of 64 and a rest of 54, so the second frame shows the padding.
    const ByteBuffer image = imageOf(118);

    const ByteBuffer b0 = blockFrame(image, 0);
    ASSERT_EQ(b0.size(), kBlockFrameSize);
    // The length field 0x0046 is 70: three bytes of address, three of size and 64 of data. With 6
    // bytes of header and 2 of checksum a frame has 78 bytes.
    EXPECT_EQ(slice(b0, 0, 12), (ByteBuffer{0x00, 0x32, 0x00, 0x01, 0x00, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40}));
    EXPECT_EQ(slice(b0, 12, 64), slice(image, 0, 64));

    const ByteBuffer b1 = blockFrame(image, 1);
    ASSERT_EQ(b1.size(), kBlockFrameSize);
    // The size field stays at 64 though only 54 bytes come from the image. The address is the
    // block index times 64, here 0x000040.
    EXPECT_EQ(slice(b1, 0, 12), (ByteBuffer{0x00, 0x32, 0x00, 0x01, 0x00, 0x46, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40}));
    EXPECT_EQ(slice(b1, 12, 54), slice(image, 64, 54));
    // The image's bytes end at 12 + 54 = 66, and zeros fill the 10 that remain.
    EXPECT_EQ(slice(b1, 66, 10), ByteBuffer(10, 0x00));

    for (const ByteBuffer& frame : {b0, b1})
        EXPECT_TRUE(protocol::parseFrame(frame)) << "checksum must cover bytes 0 to 75";
}

TEST(UploadFrames, AddressIsBigEndian24Bit)
{
    // Block 1024 starts at 65536, or 0x010000, the first address that needs the third byte. The
    // extra 64 bytes give that block its full content.
    const ByteBuffer image = imageOf(1024 * 64 + 64);
    const ByteBuffer b = blockFrame(image, 1024);
    EXPECT_EQ(slice(b, 6, 6), (ByteBuffer{0x01, 0x00, 0x00, 0x00, 0x00, 0x40}));
    EXPECT_EQ(slice(b, 12, 64), slice(image, 1024 * 64, 64));
}

// Drives a session with positive answers until it stops and records what it did.
struct UploadRecord {
    std::vector<ByteBuffer> sent;
    std::vector<int> progress;
    UploadStep last;
    std::size_t answers = 0;
};

// The first answer reports the erase and later ones a written block, as the word changes after the
// first round. The erase request is checked here and is not among the recorded frames.
UploadRecord runToEnd(UploadBehaviour behaviour, std::size_t imageSize)
{
    UploadSession s(behaviour);
    UploadRecord run;
    UploadStep step = s.start(imageOf(imageSize));
    EXPECT_EQ(step.send, eraseRequest());
    EXPECT_EQ(s.blockIndex(), 0u);
    std::string_view word = "MemoryErased";
    // The limit keeps a session that never ends from hanging the test; the state check afterwards
    // then fails.
    while (step.state == UploadState::InProgress && run.answers < 1000) {
        EXPECT_FALSE(step.closeConnection);
        step = s.handleUploadAnswer(status(word), true);
        ++run.answers;
        word = "BytesWritten";
        // This comes before the loop looks at the state again, because a step that ends the upload
        // can still carry the last block.
        if (!step.send.empty())
            run.sent.push_back(step.send);
        if (step.progress)
            run.progress.push_back(*step.progress);
    }
    run.last = step;
    EXPECT_TRUE(s.image().empty()) << "an ended upload leaves no image";
    return run;
}

struct ProgressCase {
    const char* label;
    UploadBehaviour behaviour;
    std::size_t imageSize;
    std::vector<int> progress;
    std::size_t answers; // answers handled, the erase answer included
    bool closesAtEnd;
};

class UploadRun : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(UploadRun, SendsEveryBlockOnceWithProgress)
{
    const ProgressCase& c = GetParam();
    const UploadRecord run = runToEnd(c.behaviour, c.imageSize);
    EXPECT_EQ(run.last.state, UploadState::Finished);
    EXPECT_EQ(run.last.message, "");
    EXPECT_EQ(run.last.closeConnection, c.closesAtEnd);
    EXPECT_EQ(run.progress, c.progress);
    EXPECT_EQ(run.answers, c.answers);

    const ByteBuffer image = imageOf(c.imageSize);
    // Rounds up, so 300 bytes give 5 blocks and an empty image gives none.
    const std::size_t blocks = (c.imageSize + 63) / 64;
    ASSERT_EQ(run.sent.size(), blocks);
    for (std::size_t k = 0; k < blocks; ++k)
        EXPECT_EQ(run.sent[k], blockFrame(image, k)) << "block " << k;
}

// Progress is counted in bytes and rounded down: of 300 bytes, one block is 21 percent, two are 42
// and three are 64. Setbench reaches 100 with the fifth block and needs 5 answers. Reflasher
// starts at 0, shows 100 instead of 85 for the last block and waits for its answer too, which
// makes 6.
INSTANTIATE_TEST_SUITE_P(Behaviours, UploadRun,
    ::testing::Values(
        // Setbench counts the block just sent and closes right after the last one.
        ProgressCase{"Setbench64", UploadBehaviour::Setbench, 64, {100}, 1, true},
        ProgressCase{"Setbench128", UploadBehaviour::Setbench, 128, {50, 100}, 2, true},
        ProgressCase{"Setbench300", UploadBehaviour::Setbench, 300, {21, 42, 64, 85, 100}, 5, true},
        ProgressCase{"SetbenchEmpty", UploadBehaviour::Setbench, 0, {}, 1, true},
        // Reflasher counts the blocks before this one and ends on the last block's answer.
        ProgressCase{"Reflasher64", UploadBehaviour::Reflasher, 64, {100}, 2, false},
        ProgressCase{"Reflasher128", UploadBehaviour::Reflasher, 128, {0, 100}, 3, false},
        ProgressCase{"Reflasher300", UploadBehaviour::Reflasher, 300, {0, 21, 42, 64, 100}, 6, false},
        ProgressCase{"ReflasherEmpty", UploadBehaviour::Reflasher, 0, {}, 1, false}),
    [](const auto& tc) { return std::string(tc.param.label); });

struct AnswerCase {
    const char* label;
    UploadBehaviour behaviour;
    // The bytes as they were read, which may be too few for a frame.
    ByteBuffer read;
    bool connectionOpen;
    UploadState state;
    std::string message;
    bool closes;
    bool sendsBlock;
};

class UploadAnswer : public ::testing::TestWithParam<AnswerCase> {};

// Each case is the first answer after the erase request of a 200-byte upload.
TEST_P(UploadAnswer, EndsOrGoesOnAsTheProgramDoes)
{
    const AnswerCase& c = GetParam();
    UploadSession s(c.behaviour);
    // 200 bytes are four blocks, so neither behaviour can finish on the first answer.
    s.start(imageOf(200));
    const UploadStep step = s.handleUploadAnswer(c.read, c.connectionOpen);
    EXPECT_EQ(step.state, c.state);
    // The session has to agree with the step it returned, as callers may ask either.
    EXPECT_EQ(s.state(), c.state);
    EXPECT_EQ(step.message, c.message);
    EXPECT_EQ(step.closeConnection, c.closes);
    EXPECT_EQ(!step.send.empty(), c.sendsBlock);
    if (c.state == UploadState::InProgress) {
        EXPECT_EQ(s.image().size(), 200u);
    } else {
        EXPECT_TRUE(s.image().empty());
        EXPECT_FALSE(step.progress);
    }
}

// The frame is sound and has a checksum, so its function number is the only thing wrong with it.
const ByteBuffer kWrongFunction = protocol::buildFrame(0x0023, 0, ByteBuffer{'B', 'y', 't', 'e', 's'});

// Setbench drops exactly two bytes from the end and compares the rest as a whole, so three
// trailing bytes leave one too many and the word is unknown. Reads under two bytes or with another
// function are passed over and the upload waits on. A closed connection fails it without a message
// or a request to close, even when the word was good.
INSTANTIATE_TEST_SUITE_P(Setbench, UploadAnswer,
    ::testing::Values(
        AnswerCase{"NotAligned", UploadBehaviour::Setbench, status("Not8BytesAligned"), true, UploadState::Failed,
            "Load web error : not 8 bytes aligned.", true, false},
        AnswerCase{"FlashExceeded", UploadBehaviour::Setbench, status("FlashMemoryExceded"), true,
            UploadState::Failed, "Load web error : flash memory exceeded.", true, false},
        AnswerCase{"WordWithThreeBytes", UploadBehaviour::Setbench, status("BytesWritten", {1, 2, 3}), true,
            UploadState::Failed, "Load web error : unknown error.", true, false},
        AnswerCase{"WrongCase", UploadBehaviour::Setbench, status("byteswritten"), true, UploadState::Failed,
            "Load web error : unknown error.", true, false},
        AnswerCase{"OtherText", UploadBehaviour::Setbench, status("Busy"), true, UploadState::Failed,
            "Load web error : unknown error.", true, false},
        AnswerCase{"HeaderOnly", UploadBehaviour::Setbench, {0x00, 0x33}, true, UploadState::Failed,
            "Load web error : unknown error.", true, false},
        AnswerCase{"WrongFunctionIgnored", UploadBehaviour::Setbench, kWrongFunction, true, UploadState::InProgress,
            "", false, false},
        AnswerCase{"OneByteIgnored", UploadBehaviour::Setbench, {0x00}, true, UploadState::InProgress, "", false,
            false},
        AnswerCase{"EmptyReadIgnored", UploadBehaviour::Setbench, {}, true, UploadState::InProgress, "", false, false},
        AnswerCase{"ConnectionClosed", UploadBehaviour::Setbench, status("BytesWritten"), false,
            UploadState::Failed, "", false, false},
        AnswerCase{"Accepted", UploadBehaviour::Setbench, status("BytesWritten"), true, UploadState::InProgress, "",
            false, true}),
    [](const auto& tc) { return std::string(tc.param.label); });

// Reflasher looks for the word anywhere in the text, so extra bytes around it do no harm. A
// refusal shows the text with its trailing bytes, as in FlashMemoryExcededxy. A read that is too
// short or has another function ends the upload here, where Setbench would wait.
INSTANTIATE_TEST_SUITE_P(Reflasher, UploadAnswer,
    ::testing::Values(
        AnswerCase{"WordWithThreeBytes", UploadBehaviour::Reflasher, status("BytesWritten", {1, 2, 3}), true,
            UploadState::InProgress, "", false, true},
        AnswerCase{"WordInsideText", UploadBehaviour::Reflasher, status("okMemoryErased!"), true,
            UploadState::InProgress, "", false, true},
        AnswerCase{"RefusedKeepsTrailingBytes", UploadBehaviour::Reflasher, status("FlashMemoryExceded", {'x', 'y'}),
            true, UploadState::Failed, "File upload error : FlashMemoryExcededxy", true, false},
        AnswerCase{"WrongCase", UploadBehaviour::Reflasher, status("byteswritten", {'.', '.'}), true,
            UploadState::Failed, "File upload error : byteswritten..", true, false},
        AnswerCase{"HeaderOnly", UploadBehaviour::Reflasher, {0x00, 0x33}, true, UploadState::Failed,
            "File upload error : ", true, false},
        AnswerCase{"WrongFunction", UploadBehaviour::Reflasher, kWrongFunction, true, UploadState::Failed,
            "File upload error. Invalid answer from device !", true, false},
        AnswerCase{"OneByte", UploadBehaviour::Reflasher, {0x00}, true, UploadState::Failed,
            "File upload error. Invalid answer from device !", true, false},
        AnswerCase{"ConnectionClosed", UploadBehaviour::Reflasher, status("BytesWritten"), false,
            UploadState::Failed, "File upload error. Socket error !", false, false}),
    [](const auto& tc) { return std::string(tc.param.label); });

TEST(UploadSession, RefusalMidwayEndsTheUpload)
{
    for (UploadBehaviour b : {UploadBehaviour::Setbench, UploadBehaviour::Reflasher}) {
        UploadSession s(b);
        // Ten blocks, so two good answers leave the upload well short of its end and the refusal
        // meets it midway.
        s.start(imageOf(640));
        s.handleUploadAnswer(status("MemoryErased"), true);
        s.handleUploadAnswer(status("BytesWritten"), true);
        ASSERT_EQ(s.blockIndex(), 2u);
        const UploadStep step = s.handleUploadAnswer(status("FlashMemoryExceded"), true);
        EXPECT_EQ(step.state, UploadState::Failed);
        EXPECT_TRUE(step.send.empty());
        EXPECT_TRUE(s.image().empty());
    }
}

TEST(UploadSession, ReadsAfterTheEndChangeNothing)
{
    for (UploadBehaviour b : {UploadBehaviour::Setbench, UploadBehaviour::Reflasher}) {
        UploadSession s(b);
        s.start(imageOf(10));
        s.handleUploadAnswer(status("MemoryErased"), true);
        // With a single block, Setbench has already finished on the erase answer and Reflasher
        // finishes on this one. Either way the next read comes after the end.
        s.handleUploadAnswer(status("BytesWritten"), true);
        ASSERT_EQ(s.state(), UploadState::Finished);
        const UploadStep step = s.handleUploadAnswer(status("BytesWritten"), true);
        EXPECT_EQ(step.state, UploadState::Finished);
        EXPECT_TRUE(step.send.empty());
        EXPECT_FALSE(step.closeConnection);
        EXPECT_FALSE(step.progress);
    }
    UploadSession idle(UploadBehaviour::Reflasher);
    // Without a start there is no upload to fail, so even a closed connection leaves the session
    // idle.
    EXPECT_EQ(idle.handleUploadAnswer(status("BytesWritten"), false).state, UploadState::Idle);
}

TEST(UploadSession, RestartBeginsAgainAtBlockZero)
{
    UploadSession s(UploadBehaviour::Reflasher);
    s.start(imageOf(300));
    s.handleUploadAnswer(status("MemoryErased"), true);
    s.handleUploadAnswer(status("Oops"), true);
    ASSERT_EQ(s.state(), UploadState::Failed);
    const ByteBuffer second = imageOf(100);
    // A failed session can be used again without a new object; start alone has to take the index
    // back to block 0.
    EXPECT_EQ(s.start(second).send, eraseRequest());
    EXPECT_EQ(s.blockIndex(), 0u);
    EXPECT_EQ(s.handleUploadAnswer(status("MemoryErased"), true).send, blockFrame(second, 0));
}

TEST(UploadSession, RefusesImageWhoseAddressesWouldWrap)
{
    UploadSession s(UploadBehaviour::Reflasher);
    // The limit itself is refused and one byte less is accepted. The message names 16777216, the
    // number of addresses three bytes can hold. The refusal comes in place of the erase request,
    // so the module's content isn't touched.
    const UploadStep step = s.start(ByteBuffer(kUploadLimit, 0));
    EXPECT_EQ(step.state, UploadState::Failed);
    EXPECT_TRUE(step.send.empty());
    EXPECT_NE(step.message.find("16777216"), std::string::npos) << step.message;
    EXPECT_TRUE(s.image().empty());

    // The same session takes this image, so a refused start doesn't block the next one.
    const UploadStep largest = s.start(ByteBuffer(kUploadLimit - 1, 0));
    EXPECT_EQ(largest.state, UploadState::InProgress);
    EXPECT_EQ(largest.send, eraseRequest());
}

} // namespace
} // namespace ruvo
