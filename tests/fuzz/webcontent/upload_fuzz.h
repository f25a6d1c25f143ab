/*
 * Turns the fuzz input into an image and a series of reads, then checks an UploadSession against a
 * small model. The first two bytes set the image size; after that come records of a mode byte, a
 * length byte and a tail, each handed to handleUploadAnswer as one read. The model is the image
 * and nextBlock, compared with the step and the session after each read. A broken rule ends the
 * process through check.
 */
#pragma once
// Drives one upload with reads made from the fuzz input: real status answers
// (positive or not) mixed with arbitrary bytes and closed connections. Every
// block sent must be the next block of the image, progress stays within 0 to
// 100, and an ended upload holds no image and sends nothing more.
#include "protocol/frame.h"
#include "webcontent/uploadexchange.h"

#include <cstdlib>
#include <string_view>

namespace ruvo::fuzz {

// Aborts rather than asserts, so the checks also hold in builds with NDEBUG.
inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

inline ByteBuffer statusRead(std::string_view word, ByteView tail)
{
    ByteBuffer data(word.begin(), word.end());
    data.insert(data.end(), tail.begin(), tail.end());
    return protocol::buildFrame(protocol::fn::FlashStatus, 0, data);
}

inline int runUpload(UploadBehaviour behaviour, const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // Sizes run from 0 to 2047: bytes 0x09 0x05 give 2309 % 2048 = 261, and 0x08 0x00 give an
    // empty image.
    const std::size_t imageSize = ((std::size_t(data[0]) << 8) | data[1]) % 2048;
    ByteBuffer image(imageSize);
    // Mixing in the high byte makes bytes 256 apart differ (index 0 gives 0, index 256 gives 1),
    // so a block from the wrong place does not match.
    for (std::size_t i = 0; i < imageSize; ++i)
        image[i] = static_cast<std::uint8_t>(i ^ (i >> 8));

    UploadSession session(behaviour);
    UploadStep step = session.start(image);
    check(step.send == eraseRequest() && step.state == UploadState::InProgress);
    std::size_t nextBlock = 0;

    std::size_t pos = 2;
    while (pos + 2 <= size) {
        const std::uint8_t mode = data[pos];
        // The loop condition keeps size - pos - 2 from wrapping below zero.
        const std::size_t len = std::min<std::size_t>(data[pos + 1] % 40, size - pos - 2);
        const ByteView tail(data + pos + 2, len);
        pos += 2 + len;

        ByteBuffer read;
        switch (mode % 5) {
        case 0: read = statusRead("BytesWritten", tail.first(std::min<std::size_t>(len, 4))); break;
        case 1: read = statusRead("MemoryErased", tail.first(std::min<std::size_t>(len, 4))); break;
        case 2: read = statusRead("", tail); break;
        default: read.assign(tail.begin(), tail.end()); break;
        }
        const bool open = (mode & 0x80) == 0;
        // Taken before the call, since this read may itself end the upload.
        const UploadState before = session.state();
        step = session.handleUploadAnswer(read, open);

        check(step.state == session.state());
        if (step.progress)
            check(*step.progress >= 0 && *step.progress <= 100);
        if (!step.send.empty()) {
            check(before == UploadState::InProgress);
            check(step.send == blockFrame(image, nextBlock));
            check(nextBlock * kUploadBlockSize < imageSize);
            ++nextBlock;
        }
        if (before != UploadState::InProgress) {
            check(step.send.empty() && !step.closeConnection && !step.progress && step.state == before);
        }
        if (session.state() == UploadState::InProgress) {
            check(session.image() == image);
        } else {
            check(session.image().empty());
        }
        check(session.blockIndex() * kUploadBlockSize <= imageSize + kUploadBlockSize);
    }
    return 0;
}

} // namespace ruvo::fuzz
