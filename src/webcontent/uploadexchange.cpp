/*
 * Runs a flash upload as a small state machine: start keeps the image and hands out the erase
 * request, and a positive status answer then releases the next block. While the upload runs,
 * blockIndex_ is the next block to send, and times 64 it gives the bytes already sent. The two
 * behaviours differ in how they read the status text, what they do with other reads and when they
 * count the upload as finished. Both leave through end, which drops the image.
 */
#include "uploadexchange.h"

#include "protocol/frame.h"

#include <algorithm>
#include <string_view>

namespace ruvo {

namespace {

constexpr std::string_view kBytesWritten = "BytesWritten";
constexpr std::string_view kMemoryErased = "MemoryErased";
constexpr std::size_t kStatusTextStart = protocol::kHeaderSize;

bool isStatusAnswer(ByteView read)
{
    return read.size() >= 2 && read[0] == 0x00 && read[1] == protocol::fn::FlashStatus;
}

// Bytes from the end of the header up to `dropAtEnd` bytes before the end of the read.
std::string statusText(ByteView read, std::size_t dropAtEnd)
{
    // Adding instead of subtracting keeps a short read from wrapping. The empty text it gives
    // matches no positive word, so the upload fails.
    if (read.size() <= kStatusTextStart + dropAtEnd)
        return {};
    return std::string(read.begin() + kStatusTextStart, read.end() - static_cast<std::ptrdiff_t>(dropAtEnd));
}

int percentSent(std::size_t blocks, std::size_t imageSize)
{
    // Multiplies before dividing and rounds down: 1 block of a 200-byte image is 6400 / 200 = 32.
    // The image must not be empty; callers come here only with more than one block left.
    return static_cast<int>(blocks * kUploadBlockSize * 100 / imageSize);
}

// Keeps the low 24 bits, high byte first: 0x012340 becomes 01 23 40.
void putBe24(std::uint8_t* at, std::size_t v)
{
    at[0] = static_cast<std::uint8_t>(v >> 16);
    at[1] = static_cast<std::uint8_t>(v >> 8);
    at[2] = static_cast<std::uint8_t>(v);
}

} // namespace

ByteBuffer eraseRequest()
{
    return protocol::buildFrame(protocol::fn::FlashErase, 0, {});
}

ByteBuffer blockFrame(ByteView image, std::size_t blockIndex)
{
    // Three address bytes, three count bytes and the block. Zeroing it all supplies the padding of
    // a short last block.
    std::uint8_t data[6 + kUploadBlockSize] = {};
    const std::size_t from = blockIndex * kUploadBlockSize;
    putBe24(data, from);
    putBe24(data + 3, kUploadBlockSize);
    // Also keeps the subtraction from wrapping when the index lies past the end.
    if (from < image.size()) {
        const std::size_t count = std::min(kUploadBlockSize, image.size() - from);
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(from), count, data + 6);
    }
    return protocol::buildFrame(protocol::fn::FlashBlock, 1, data);
}

// May be called in any state; an upload still under way is replaced.
UploadStep UploadSession::start(ByteBuffer image)
{
    blockIndex_ = 0;
    if (image.size() >= kUploadLimit) {
        image_.clear();
        return end(UploadState::Failed,
            "The image is " + std::to_string(image.size()) + " bytes; the module's flash takes less than "
                + std::to_string(kUploadLimit) + " bytes.");
    }
    image_ = std::move(image);
    state_ = UploadState::InProgress;
    UploadStep step;
    step.send = eraseRequest();
    step.state = state_;
    return step;
}

UploadStep UploadSession::handleUploadAnswer(ByteView oneRead, bool connectionOpen)
{
    if (state_ != UploadState::InProgress) {
        UploadStep unchanged;
        unchanged.state = state_;
        return unchanged;
    }
    return behaviour_ == UploadBehaviour::Setbench ? handleSetbench(oneRead, connectionOpen)
                                                   : handleReflasher(oneRead, connectionOpen);
}

// Empties image_, so a caller must build its last frame before calling this. blockIndex_ keeps its
// value until the next start.
UploadStep UploadSession::end(UploadState state, std::string message)
{
    image_.clear();
    image_.shrink_to_fit();
    state_ = state;
    UploadStep step;
    step.state = state;
    step.message = std::move(message);
    return step;
}

// Reads that are not status answers are skipped and the upload goes on waiting, whereas
// handleReflasher fails on them.
UploadStep UploadSession::handleSetbench(ByteView oneRead, bool connectionOpen)
{
    if (!connectionOpen)
        return end(UploadState::Failed);
    if (!isStatusAnswer(oneRead)) {
        UploadStep ignored;
        ignored.state = state_;
        return ignored;
    }
    // The two bytes behind the status word and the checksum are not part of it.
    const std::string text = statusText(oneRead, 4);
    // The erase word and the write word are not told apart: either one releases the next block.
    if (text != kBytesWritten && text != kMemoryErased) {
        std::string reason = "unknown error.";
        if (text == "Not8BytesAligned")
            reason = "not 8 bytes aligned.";
        else if (text == "FlashMemoryExceded")
            reason = "flash memory exceeded.";
        UploadStep failed = end(UploadState::Failed, "Load web error : " + reason);
        failed.closeConnection = true;
        return failed;
    }

    const std::size_t sent = blockIndex_ * kUploadBlockSize;
    // Reached only with an empty image, right after the erase answer; otherwise the last block
    // below has already ended the upload.
    if (sent >= image_.size()) {
        UploadStep done = end(UploadState::Finished);
        done.closeConnection = true;
        return done;
    }
    ByteBuffer frame = blockFrame(image_, blockIndex_);
    // Strictly greater, so a full final block counts as the last. For 128 bytes, block 0 reports
    // 50 and block 1 goes on to the ending below.
    if (image_.size() - sent > kUploadBlockSize) {
        ++blockIndex_;
        UploadStep step;
        step.send = std::move(frame);
        step.progress = percentSent(blockIndex_, image_.size());
        step.state = state_;
        return step;
    }
    // The last block: Setbench closes at once and does not wait for its answer.
    UploadStep done = end(UploadState::Finished);
    done.send = std::move(frame);
    done.progress = 100;
    done.closeConnection = true;
    return done;
}

UploadStep UploadSession::handleReflasher(ByteView oneRead, bool connectionOpen)
{
    if (!connectionOpen)
        return end(UploadState::Failed, "File upload error. Socket error !");
    if (!isStatusAnswer(oneRead)) {
        UploadStep failed = end(UploadState::Failed, "File upload error. Invalid answer from device !");
        failed.closeConnection = true;
        return failed;
    }
    // Only the checksum is cut off; the word may stand anywhere in the text.
    const std::string text = statusText(oneRead, 2);
    if (text.find(kBytesWritten) == std::string::npos && text.find(kMemoryErased) == std::string::npos) {
        UploadStep failed = end(UploadState::Failed, "File upload error : " + text);
        failed.closeConnection = true;
        return failed;
    }

    const std::size_t sent = blockIndex_ * kUploadBlockSize;
    // With 128 bytes the index is 2 after the second block, so the third positive answer ends the
    // upload. An empty image ends on the erase answer.
    if (sent >= image_.size())
        return end(UploadState::Finished); // the answer to the last block
    UploadStep step;
    step.send = blockFrame(image_, blockIndex_);
    // Uses the index before it is raised, so the block being sent is not counted yet: 128 bytes
    // report 0 and then 100, where handleSetbench reports 50 and then 100.
    step.progress = image_.size() - sent > kUploadBlockSize ? percentSent(blockIndex_, image_.size()) : 100;
    ++blockIndex_;
    step.state = state_;
    return step;
}

} // namespace ruvo
