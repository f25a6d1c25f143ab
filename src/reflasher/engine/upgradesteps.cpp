// The steps of the upgrade sequence, by the state number at their start.
#include "upgradesequence.h"

#include "i2cflash.h"
#include "protocol/frame.h"
#include "protocol/requests.h"
#include "readback.h"
#include "webcontent/firmwarewrap.h"

namespace ruvo::reflasher {

namespace {

// 00 3A 00 00 00 03 L0 L1 L2 ck ck: the firmware size, least significant byte first.
ByteBuffer activateRequest(std::size_t binSize)
{
    // The casts keep the low eight bits of each shift, so 40000 (0x9C40) becomes 40 9C 00. Three
    // bytes hold sizes up to 16777215; anything above would be cut off silently.
    const std::uint8_t size[3] = {static_cast<std::uint8_t>(binSize), static_cast<std::uint8_t>(binSize >> 8),
        static_cast<std::uint8_t>(binSize >> 16)};
    return protocol::buildFrame(protocol::fn::FlashActivate, 0, size);
}

} // namespace

// ---- the steps -------------------------------------------------------------

void UpgradeSequence::runStep()
{
    // state_ names the step for the next call, and a case leaves the following number there once
    // its work is asked for. The module image takes 3 to 18, the web image 19 to 22 and the I2C
    // image 23 to 32. A number without a case, such as 28, does nothing.
    switch (state_) {
    case 0:
        state_ = 1;
        connectTo(kControlPort);
        break;
    case 1:
        state_ = 2;
        message("Check actual firmware version.");
        send(protocol::versionCheckRequest(), true);
        break;
    case 2:
        stepCheck(DeviceKind::Module);
        break;
    case 3:
        // stepCheck also comes here when there is no module image, and the run then skips to the
        // web part at 19.
        state_ = target_.bin ? 4 : 19;
        wait();
        break;
    case 4:
        state_ = 5;
        message("Upload bin file.");
        connectTo(kFlashPort);
        break;
    case 5:
        // The state moves on only once the first block has been handed over. prepareUpload gives
        // the detailed reason for a failure itself, apart from a missing or unwrappable image, and
        // the text here closes the run.
        if (prepareUpload(target_.bin, true, "Load bin files error. Socket not active !"))
            state_ = 6;
        else
            failSequence("Bin file upload error !");
        break;
    case 6:
        // While the upload still holds its image, blocks are outstanding, so a step that runs now
        // must leave state 6 as it is.
        if (!upload_.image().empty())
            break;
        message("Bin file uploaded succesfully.");
        notify(UpgradeEvent::Progress, 0);
        state_ = 7;
        closeConnection();
        break;
    case 7:
        state_ = 8;
        wait();
        break;
    case 8:
        message("Uploaded bin file check.");
        // state_ stays 8 during the fetch; stepReadBack moves it to 9 or ends the run. The
        // deadline bounds the wait for a result.
        awaiting_ = Awaiting::ReadBack;
        out_.push_back(EngineAction::of(EngineAction::Kind::FetchReadBack));
        out_.push_back(EngineAction::timed(EngineAction::Kind::ArmDeadline, timeouts_.readBackMs));
        break;
    case 9:
        state_ = 10;
        message("Activating bin file.");
        // The bin pointer needs no test here, because states 4 to 9 are entered only when state 3
        // found an image. Closing right after the send does not lose the request: the engine
        // closes a connected socket gracefully, which sends queued bytes first.
        send(activateRequest(target_.bin->bytes.size()), false);
        closeConnection();
        break;
    case 10:
        state_ = 11;
        wait();
        break;
    case 11:
        state_ = 12;
        message("Reseting processor.");
        connectTo(kControlPort);
        break;
    case 12:
        state_ = 13;
        send(protocol::processorResetRequest(), false);
        closeConnection();
        break;
    case 13:
        state_ = 14;
        wait();
        break;
    case 14:
        state_ = 15;
        message("Flashing.");
        // The countdown must be set before state 15 runs, since countdown connects at once when it
        // finds less than 1 ms left. The come-back bound is armed here too, so its time includes
        // the flashing wait and not just the tries after it.
        countdownMs_ = kFlashingWaitMs;
        startComeBack(DeviceKind::Module);
        wait();
        break;
    case 15:
        countdown(16);
        break;
    case 16:
        state_ = 17;
        if (announceRead())
            message("Read new firmware version.");
        send(protocol::versionCheckRequest(), true);
        break;
    case 17:
        endComeBack(); // it answered: an old version fails at once
        // The header is dereferenced unchecked because makeLoadedImage gives no *.bin or *.bi2
        // image without one.
        if (versionMatches(module_, *target_.bin->header)) {
            state_ = 18;
        } else {
            failSequence(kVersionMismatchMessage);
            failSequence("Version error after upgrade.");
        }
        closeConnection();
        break;
    case 18:
        state_ = 19;
        wait();
        break;
    case 19:
        // Without a web image the run goes straight to 23, which decides between the I2C part and
        // the end.
        if (target_.web) {
            state_ = 20;
            message("Uploading web file.");
            connectTo(kFlashPort);
        } else {
            state_ = 23;
            wait();
        }
        break;
    case 20:
        if (prepareUpload(target_.web, false, "Load web files error. Socket not active !"))
            state_ = 21;
        else
            failSequence("Web file upload error !");
        break;
    case 21:
        if (!upload_.image().empty())
            break;
        message("Web file uploaded succesfully.");
        notify(UpgradeEvent::Progress, 0);
        state_ = 22;
        closeConnection();
        break;
    case 22:
        // After a web upload the run ends here unless an I2C image follows.
        if (target_.bi2) {
            state_ = 23;
        } else {
            notify(UpgradeEvent::Succeeded);
            state_ = kIdleState;
        }
        wait();
        break;
    case 23:
        // This test is needed again because state 19 comes here without looking at bi2. A run with
        // only a module image goes 19, 23, Succeeded.
        if (target_.bi2) {
            state_ = 24;
            connectTo(kControlPort);
        } else {
            notify(UpgradeEvent::Succeeded);
            state_ = kIdleState;
            wait();
        }
        break;
    case 24:
        state_ = 25;
        message("Check actual firmware version on I2C device.");
        send(i2cflash::readTypeVersionRequest(static_cast<std::uint8_t>(target_.i2cAddress)), true);
        break;
    case 25:
        stepCheck(DeviceKind::I2CDevice);
        break;
    case 26:
        // The upload uses the connection opened in state 23, which the accepted check left open.
        if (prepareI2CUpload())
            state_ = 27;
        else
            failSequence("Bi2 file upload error !");
        break;
    case 27:
        if (!i2cBuffer_.empty())
            break;
        message("Bi2 file uploaded succesfully.");
        notify(UpgradeEvent::Progress, 0);
        state_ = 28;
        // The start request needs the open connection, so the close comes only after it. State 28
        // is held just for this call: success replaces it with 29 at once.
        if (sendStartFlashing()) {
            state_ = 29;
            message("Flashing I2C device.");
            countdownMs_ = kFlashingWaitMs;
            startComeBack(DeviceKind::I2CDevice);
            closeConnection();
        } else {
            failSequence("Error while start flashing on I2C device !");
        }
        break;
    case 29:
        countdown(30);
        break;
    case 30:
        state_ = 31;
        if (announceRead())
            message("Read new firmware I2C version.");
        send(i2cflash::readTypeVersionRequest(static_cast<std::uint8_t>(target_.i2cAddress)), true);
        break;
    case 31:
        endComeBack();
        if (versionMatches(device_, *target_.bi2->header)) {
            state_ = 32;
        } else {
            failSequence(kVersionMismatchMessage);
            failSequence("Version I2C error after upgrade.");
        }
        closeConnection();
        break;
    case 32:
        notify(UpgradeEvent::Succeeded);
        state_ = kIdleState;
        break;
    default:
        break;
    }
}

// States 2 and 25: the image against what the device just reported.
void UpgradeSequence::stepCheck(DeviceKind kind)
{
    // The kind picks both sides of the comparison: module_ with the *.bin image, device_ with the
    // *.bi2 image.
    const bool module = kind == DeviceKind::Module;
    const LoadedImage* image = module ? target_.bin : target_.bi2;
    if (!image) { // only a module image is optional here
        state_ = 3;
        closeConnection();
        return;
    }
    const CheckVerdict verdict = checkImage(kind, module ? module_ : device_, *image->header, target_.batch);
    // state_ stays at 2 or 25 while the question is open, and continueAfterCheck uses it to tell
    // which check the answer belongs to.
    if (verdict.kind == CheckVerdict::Kind::Ask) {
        stopAwaiting();
        awaiting_ = Awaiting::Question;
        out_.push_back(EngineAction::withText(EngineAction::Kind::AskQuestion, verdict.text));
        return;
    }
    // The verdict's text gives the exact reason; continueAfterCheck then adds the general failure
    // text.
    if (verdict.kind == CheckVerdict::Kind::Refuse) {
        report(verdict.text);
        message(verdict.text);
    }
    continueAfterCheck(verdict.kind == CheckVerdict::Kind::Accept);
}

// The end of the check steps, also after the downgrade question.
void UpgradeSequence::continueAfterCheck(bool accepted)
{
    // The module check closes its connection either way, since state 4 opens a new one to the
    // flash port. In any state other than 2 and 25 the call has no effect.
    if (state_ == 2) {
        if (accepted)
            state_ = 3;
        else
            failSequence("Type or version error.");
        closeConnection();
    } else if (state_ == 25) {
        if (accepted) {
            state_ = 26;
            wait(); // the connection stays open for the upload
        } else {
            failSequence("I2C device type or version error.");
        }
    }
}

void UpgradeSequence::stepReadBack(const ReadBackResult& result)
{
    // -1 means the bytes read back equal the image, 0 a wrong length or no usable answer, and a
    // larger number the position of a difference. A failed request leaves 0 and so ends in the
    // length or connection text.
    int index = 0;
    if (!result.requestOk) {
        if (result.status != 302) {
            report("HTTP connection Failed !");
            message("HTTP connection Failed !");
            state_ = kIdleState;
            notify(UpgradeEvent::Failed);
        }
    } else {
        index = compareReadBack(result.body, target_.bin->bytes);
    }
    if (index == -1) {
        state_ = 9;
        message("Test => OK");
        connectTo(kFlashPort);
    } else if (index == 0) {
        failSequence("Test => ERROR : File length incorrect or connection problem.");
    } else {
        failSequence("Test => ERROR @ pos " + std::to_string(index));
    }
}

// One 500 ms tick of a flashing wait; the progress bar falls from 96 to 0. Then
// the first try to read the new version, and after a failed try the next one
// once the second between them has passed.
void UpgradeSequence::countdown(int nextState)
{
    if (retryPause_)
        return; // only the step timer ends the pause, not a close on the way
    // With 500 ms left, one call brings the count to 0 and shows 0 percent, and the next call
    // connects. After a failed try the count is already 0, so the first call after the pause
    // connects without another flashing wait.
    if (countdownMs_ < 1) {
        state_ = nextState;
        notify(UpgradeEvent::Progress, 0);
        connectTo(kControlPort);
        return;
    }
    countdownMs_ -= kStepWaitMs;
    wait();
    // Multiplying before dividing matters: in whole numbers the quotient alone would be 0 for
    // every value below the full wait.
    notify(UpgradeEvent::Progress, countdownMs_ * 100 / kFlashingWaitMs);
}

// ---- the come-back after a flashing wait -------------------------------------

void UpgradeSequence::startComeBack(DeviceKind kind)
{
    // A set comeBack_ is what makes retryComeBack treat a failure as "not back yet". The flags and
    // the last reason are cleared with it so that the I2C wait does not inherit them from the
    // module's wait in the same run.
    comeBack_ = kind;
    comeBackPassed_ = false;
    retryPause_ = false;
    waitingAnnounced_ = false;
    readAnnounced_ = false;
    lastTry_.clear();
    out_.push_back(EngineAction::timed(EngineAction::Kind::ArmComeBack, timeouts_.comeBackMs));
}

// True when a failed try was taken as "not back yet": the next try follows a
// second later. False outside a come-back, where the failure ends the run.
bool UpgradeSequence::retryComeBack(const std::string& reason)
{
    if (!comeBack_)
        return false;
    lastTry_ = reason;
    // The bound ran out while this try was under way, so its failure is the last one. The result
    // is still true because the failure has been dealt with and the caller must not end the run a
    // second time.
    if (comeBackPassed_) {
        failComeBack();
        return true;
    }
    if (!waitingAnnounced_) {
        waitingAnnounced_ = true;
        message(*comeBack_ == DeviceKind::Module ? "Waiting for the module to come back…"
                                                 : "Waiting for the I2C device to come back…");
    }
    // Going back to the countdown state with nothing left to count makes the next step after the
    // pause a fresh connection.
    state_ = *comeBack_ == DeviceKind::Module ? 15 : 29;
    countdownMs_ = 0;
    stopAwaiting();
    closeConnection();
    // This keeps countdown from reconnecting early when the close above is reported during the
    // pause.
    retryPause_ = true;
    wait(kComeBackRetryMs);
    return true;
}

// Needs comeBack_ still set, because an empty one compares unequal to Module and the text would
// name the I2C device. The bound is shown in whole seconds, so 90500 ms reads "90 s".
void UpgradeSequence::failComeBack()
{
    const std::string who = comeBack_ == DeviceKind::Module ? "The module" : "The I2C device";
    std::string text = who + " did not come back within " + std::to_string(timeouts_.comeBackMs / 1000) + " s.";
    if (!lastTry_.empty())
        text += " Last try: " + lastTry_;
    failSequence(text);
}

// From here on retryComeBack returns false, so a later failure ends the run. Without a come-back
// under way no cancel is queued.
void UpgradeSequence::endComeBack()
{
    if (!comeBack_)
        return;
    comeBack_.reset();
    retryPause_ = false;
    out_.push_back(EngineAction::of(EngineAction::Kind::CancelComeBack));
}

// The read of the new version is announced once per come-back, not at every try.
bool UpgradeSequence::announceRead()
{
    if (readAnnounced_)
        return false;
    readAnnounced_ = true;
    return true;
}

// Builds the bytes to upload and sends the first request; false means nothing was sent and the
// caller has to fail the run.
bool UpgradeSequence::prepareUpload(const LoadedImage* image, bool wrapAsFirmware, const char* socketMessage)
{
    if (!image)
        return false;
    ByteBuffer buffer;
    if (wrapAsFirmware) {
        auto wrapped = wrapFirmwareImage(image->bytes);
        if (!wrapped)
            return false; // refused at the start already
        buffer = std::move(*wrapped);
    } else {
        // The upload gets a copy, since the loaded image belongs to the target and must stay
        // whole. For the module image, stepReadBack later compares against those same bytes.
        buffer = image->bytes;
    }
    if (link_ != Link::Open) {
        report(socketMessage);
        message(socketMessage);
        return false;
    }
    UploadStep step = upload_.start(std::move(buffer));
    if (step.state == UploadState::Failed) {
        report(step.message);
        message(step.message);
        return false;
    }
    blockIndex_ = 0;
    send(std::move(step.send), true);
    return true;
}

// Fills i2cBuffer_ and sends block 0 from it. State 27 reads a buffer that is not empty as an
// upload under way, which is why the failure path clears it again.
bool UpgradeSequence::prepareI2CUpload()
{
    if (!target_.bi2)
        return false;
    i2cBuffer_ = i2cflash::uploadBuffer(target_.bi2->bytes);
    blockIndex_ = 0;
    if (link_ != Link::Open) {
        i2cBuffer_.clear();
        report("Load bi2 files error. Socket not active !");
        message("Load bi2 files error. Socket not active !");
        return false;
    }
    send(i2cflash::writeBlockRequest(static_cast<std::uint8_t>(target_.i2cAddress), i2cBuffer_, 0), true);
    return true;
}

bool UpgradeSequence::sendStartFlashing()
{
    if (link_ != Link::Open) {
        report("Start I2C device flashing error. Socket not active !");
        message("Start I2C device flashing error. Socket not active !");
        return false;
    }
    // The device is told the padded length, which can be larger than the file's own size.
    const std::size_t length = i2cflash::paddedLength(target_.bi2->bytes.size());
    send(i2cflash::startFlashingRequest(static_cast<std::uint8_t>(target_.i2cAddress), length), false);
    return true;
}

} // namespace ruvo::reflasher
