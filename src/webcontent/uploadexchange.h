#pragma once
// Flash loading over port 8004: an erase request, then one 64-byte block per
// positive status answer. UploadSession holds the state of one upload and turns
// each read of the connection into what to send next; the callers own the
// connection and only carry out what a step says.
#include "common/core/bytes.h"

#include <cstddef>
#include <optional>
#include <string>

namespace ruvo {

constexpr std::size_t kUploadBlockSize = 64;
constexpr std::size_t kBlockFrameSize = 78;
// Block addresses are 24-bit, so an upload must stay below 16 MiB.
constexpr std::size_t kUploadLimit = 0x1000000;

// 00 31 00 00 00 00 FF CE.
ByteBuffer eraseRequest();

// The 78-byte write of block `blockIndex` of `image`: address blockIndex x 64,
// count 64, the image bytes from there and 0x00 behind the end of the image.
ByteBuffer blockFrame(ByteView image, std::size_t blockIndex);

// Setbench ends right after sending the last block and compares the status word
// exactly; Reflasher waits for the answer to the last block and accepts any
// answer that contains a positive word.
enum class UploadBehaviour { Setbench, Reflasher };

enum class UploadState { Idle, InProgress, Finished, Failed };

struct UploadStep {
    ByteBuffer send;             // one frame to send now; empty when nothing is sent
    std::optional<int> progress; // new progress value in percent
    UploadState state = UploadState::Idle;
    bool closeConnection = false;
    // Failure text: Setbench shows it in a box captioned "Error", Reflasher reports
    // it. Empty on a failure that shows nothing (Setbench's closed connection).
    std::string message;
};

class UploadSession {
public:
    explicit UploadSession(UploadBehaviour behaviour) : behaviour_(behaviour) {}

    // Takes the image and gives the erase request to send; block index 0. An image
    // of 16 MiB or more is refused (its addresses would wrap).
    UploadStep start(ByteBuffer image);

    // One read of the port-8004 connection, taken as one whole status answer.
    // Reads that arrive when no upload is under way change nothing.
    UploadStep handleUploadAnswer(ByteView oneRead, bool connectionOpen);

    UploadBehaviour behaviour() const { return behaviour_; }
    UploadState state() const { return state_; }
    std::size_t blockIndex() const { return blockIndex_; }
    // The bytes still to load; emptied when the upload ends, whatever the outcome.
    const ByteBuffer& image() const { return image_; }

private:
    UploadStep handleSetbench(ByteView oneRead, bool connectionOpen);
    UploadStep handleReflasher(ByteView oneRead, bool connectionOpen);
    UploadStep end(UploadState state, std::string message = {});

    UploadBehaviour behaviour_;
    UploadState state_ = UploadState::Idle;
    ByteBuffer image_;
    std::size_t blockIndex_ = 0;
};

} // namespace ruvo
