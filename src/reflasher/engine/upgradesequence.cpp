#include "upgradesequence.h"

#include "common/iptext.h"
#include "i2cflash.h"
#include "protocol/frame.h"
#include "protocol/requests.h"
#include "protocol/variables.h"
#include "readback.h"
#include "webcontent/firmwarewrap.h"

namespace ruvo::reflasher {

namespace {

constexpr int kMinI2CAddress = 8;
constexpr int kMaxI2CAddress = 119;

// 00 3A 00 00 00 03 L0 L1 L2 ck ck: the firmware size, least significant byte first.
ByteBuffer activateRequest(std::size_t binSize)
{
    const std::uint8_t size[3] = {static_cast<std::uint8_t>(binSize), static_cast<std::uint8_t>(binSize >> 8),
        static_cast<std::uint8_t>(binSize >> 16)};
    return protocol::buildFrame(protocol::fn::FlashActivate, 0, size);
}

std::string i2cErrorName(std::uint8_t code)
{
    switch (code) {
    case 1: return "I2C bus not ready";
    case 2: return "I2C bus timeout";
    case 3: return "I2C message too long";
    default: return "I2C unknown error";
    }
}

} // namespace

// ---- start ----------------------------------------------------------------

bool UpgradeSequence::startUpgrade(const UpgradeTarget& target, const PingFunction& ping, EngineActions& actions)
{
    out_.clear();
    if (state_ != kIdleState)
        return false; // one upgrade at a time; the running one goes on untouched
    std::string refusal;
    if (!checkIpText(target.ip))
        refusal = "IP address " + target.ip + " not valid.";
    else if (!ping(target.ip))
        refusal = "No device connected at IP address: " + target.ip;
    else if (target.bi2 && (target.i2cAddress < kMinI2CAddress || target.i2cAddress > kMaxI2CAddress))
        refusal = "I2C address " + std::to_string(target.i2cAddress) + " not valid.";
    else if (!target.bin && !target.bi2 && !target.web)
        refusal = "No bin, nor bi2, nor web file has been selected.";
    else if (target.bin && !target.bin->header)
        refusal = "Bin file not valid.";
    else if (target.bi2 && !target.bi2->header)
        refusal = "Bi2 file not valid.";
    else if (target.bin && target.bin->bytes.size() > kMaxFirmwareFileSize)
        // The loader refuses such a file already; a caller that skipped it must not get as far as an erase.
        refusal = "The *.bin file is " + std::to_string(target.bin->bytes.size())
            + " bytes long; a module firmware image holds at most " + std::to_string(kMaxFirmwareFileSize) + " bytes.";
    if (!refusal.empty()) {
        report(refusal);
        message(refusal);
        state_ = kIdleState;
        notify(UpgradeEvent::Failed);
        actions = std::move(out_);
        return false;
    }
    target_ = target;
    module_ = {};
    device_ = {};
    // The wait that follows Succeeded in states 22 and 23 must not step the new run.
    out_.push_back(EngineAction::of(EngineAction::Kind::StopWait));
    state_ = 0;
    runStep();
    actions = std::move(out_);
    return true;
}

// ---- events ----------------------------------------------------------------

EngineActions UpgradeSequence::onConnected()
{
    out_.clear();
    if (link_ != Link::Connecting)
        return {};
    link_ = Link::Open;
    cutter_.reset();
    if (awaiting_ == Awaiting::Connection) {
        awaiting_ = Awaiting::Nothing;
        out_.push_back(EngineAction::of(EngineAction::Kind::CancelDeadline));
    }
    runStep();
    return std::move(out_);
}

EngineActions UpgradeSequence::onDisconnected()
{
    out_.clear();
    const bool ours = link_ == Link::Closing;
    link_ = Link::Closed;
    if (connectAfterClose_) {
        connectAfterClose_ = false;
        connectTo(port_);
        return std::move(out_);
    }
    if (!ours && state_ != kIdleState && (awaiting_ == Awaiting::Answer || awaiting_ == Awaiting::Question)) {
        // The module closed the connection while an answer was due or the question was open.
        failSequence("Error of connection on TCP port " + std::to_string(port_));
        return std::move(out_);
    }
    runStep();
    return std::move(out_);
}

EngineActions UpgradeSequence::onBytesRead(ByteView bytes)
{
    out_.clear();
    if (link_ != Link::Open || state_ == kIdleState)
        return {};
    // One answer per read, as the module sends one per request: a read that
    // completes more than one (a doubled answer) is judged by the first.
    const std::vector<ByteBuffer> answers = cutter_.feed(bytes);
    if (!answers.empty())
        handleAnswer(answers.front());
    return std::move(out_);
}

EngineActions UpgradeSequence::onConnectionError()
{
    out_.clear();
    if (link_ == Link::Closing || state_ == kIdleState)
        return {};
    if (link_ == Link::Connecting)
        link_ = Link::Closed; // the attempt is over
    failSequence("Error of connection on TCP port " + std::to_string(port_));
    return std::move(out_);
}

EngineActions UpgradeSequence::onTimer()
{
    out_.clear();
    runStep();
    return std::move(out_);
}

EngineActions UpgradeSequence::onDeadline()
{
    out_.clear();
    const std::string port = std::to_string(port_);
    switch (awaiting_) {
    case Awaiting::Connection:
        failSequence("Time-out of connection on TCP port " + port);
        break;
    case Awaiting::Answer:
        failSequence("Time-out: no answer from the device on TCP port " + port);
        break;
    case Awaiting::ReadBack:
        failSequence("Time-out of the HTTP read-back of " + std::string(kReadBackPath));
        break;
    case Awaiting::Nothing:
    case Awaiting::Question:
        break;
    }
    return std::move(out_);
}

EngineActions UpgradeSequence::onReadBack(const ReadBackResult& result)
{
    out_.clear();
    if (awaiting_ != Awaiting::ReadBack || state_ != 8)
        return {};
    stopAwaiting();
    stepReadBack(result);
    return std::move(out_);
}

EngineActions UpgradeSequence::onQuestionAnswered(bool yes)
{
    out_.clear();
    if (awaiting_ != Awaiting::Question)
        return {};
    awaiting_ = Awaiting::Nothing;
    continueAfterCheck(yes);
    return std::move(out_);
}

// ---- answers ---------------------------------------------------------------

// The time-out stays armed until the sequence moves on (a new request re-arms
// it; a close, a wait or the end stops it), so an answer that is not the one
// awaited does not leave the sequence waiting for ever.
void UpgradeSequence::handleAnswer(ByteView answer)
{
    if (port_ == kFlashPort)
        handleUploadAnswer(answer);
    else
        handleMainPortAnswer(answer);
    if (state_ != kIdleState)
        runStep();
}

void UpgradeSequence::handleUploadAnswer(ByteView read)
{
    const UploadStep step = upload_.handleUploadAnswer(read, link_ == Link::Open);
    if (step.state == UploadState::Failed) {
        failSequence(step.message);
        return;
    }
    if (!step.send.empty())
        send(step.send, true);
    if (step.progress)
        notify(UpgradeEvent::Progress, *step.progress);
}

void UpgradeSequence::handleMainPortAnswer(ByteView p)
{
    const std::size_t n = p.size();
    if (n >= 9 && p[0] == 0x00 && p[1] == protocol::fn::ReadAnswer) {
        // Items of 5 bytes from offset 6, as far as the data reaches.
        for (std::size_t at = protocol::kHeaderSize; at + 5 <= n - protocol::kChecksumSize; at += 5) {
            const std::uint8_t id = p[at];
            if (id == protocol::var::Type) {
                module_.type = readBe32(p, at + 1);
            } else if (id == protocol::var::Versions) {
                const VersionWord word = decodeVersionWord(p[at + 1], p[at + 2], p[at + 3], p[at + 4]);
                module_.firmware = word.firmware;
                module_.hardware = word.hardware;
            } else {
                failSequence("IP Packet error : Unknown variable");
                return;
            }
        }
    } else if (n >= 9 && p[0] == 0x00 && p[1] == protocol::fn::I2CAnswer) {
        handleI2CAnswer(p.subspan(protocol::kHeaderSize, n - protocol::kFrameOverhead));
    } else if (n == 9 && p[0] == 0x00 && p[1] == protocol::fn::I2CError) {
        handleI2CError(p[protocol::kHeaderSize]);
    } else {
        i2cBuffer_.clear();
        failSequence("Error. Invalid answer from device !");
    }
}

void UpgradeSequence::handleI2CAnswer(ByteView data)
{
    const std::uint8_t address = static_cast<std::uint8_t>(target_.i2cAddress);
    const i2cflash::Answer answer = i2cflash::decodeAnswer(data);
    switch (answer.kind) {
    case i2cflash::Answer::Kind::TypeVersion:
        device_ = answer.values;
        return;
    case i2cflash::Answer::Kind::BlockWritten:
        if (!i2cBuffer_.empty())
            send(i2cflash::readBlockRequest(address, blockIndex_ * i2cflash::kBlockSize), true);
        return;
    case i2cflash::Answer::Kind::BlockRead: {
        if (i2cBuffer_.empty())
            return;
        const std::size_t offset = blockIndex_ * i2cflash::kBlockSize;
        if (auto differs = i2cflash::firstDifference(answer.block, i2cBuffer_, offset)) {
            i2cBuffer_.clear();
            failSequence("Writing ERROR @ pos " + std::to_string(*differs));
            return;
        }
        ++blockIndex_;
        const std::size_t length = i2cBuffer_.size();
        if (length > blockIndex_ * i2cflash::kBlockSize) {
            notify(UpgradeEvent::Progress, static_cast<int>(6400 * blockIndex_ / length));
            send(i2cflash::writeBlockRequest(address, i2cBuffer_, blockIndex_ * i2cflash::kBlockSize), true);
        } else {
            notify(UpgradeEvent::Progress, 100);
            i2cBuffer_.clear();
        }
        return;
    }
    case i2cflash::Answer::Kind::FlashingStarted:
        return;
    case i2cflash::Answer::Kind::Invalid:
        i2cBuffer_.clear();
        failSequence("Error. Invalid answer from I2C device !");
        return;
    }
}

void UpgradeSequence::handleI2CError(std::uint8_t code)
{
    i2cBuffer_.clear();
    failSequence(i2cErrorName(code) + " (error = " + std::to_string(code) + ").");
}

// ---- the steps -------------------------------------------------------------

void UpgradeSequence::runStep()
{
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
        stepCheckModule();
        break;
    case 3:
        state_ = target_.bin ? 4 : 19;
        wait();
        break;
    case 4:
        state_ = 5;
        message("Upload bin file.");
        connectTo(kFlashPort);
        break;
    case 5:
        if (prepareUpload(target_.bin, true, "Load bin files error. Socket not active !"))
            state_ = 6;
        else
            failSequence("Bin file upload error !");
        break;
    case 6:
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
        awaiting_ = Awaiting::ReadBack;
        out_.push_back(EngineAction::of(EngineAction::Kind::FetchReadBack));
        out_.push_back(EngineAction::timed(EngineAction::Kind::ArmDeadline, timeouts_.readBackMs));
        break;
    case 9:
        state_ = 10;
        message("Activating bin file.");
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
        countdownMs_ = kFlashingWaitMs;
        wait();
        break;
    case 15:
        countdown(16);
        break;
    case 16:
        state_ = 17;
        message("Read new firmware version.");
        send(protocol::versionCheckRequest(), true);
        break;
    case 17:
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
        if (target_.bi2) {
            state_ = 23;
        } else {
            notify(UpgradeEvent::Succeeded);
            state_ = kIdleState;
        }
        wait();
        break;
    case 23:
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
        stepCheckI2CDevice();
        break;
    case 26:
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
        if (sendStartFlashing()) {
            state_ = 29;
            message("Flashing I2C device.");
            countdownMs_ = kFlashingWaitMs;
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
        message("Read new firmware I2C version.");
        send(i2cflash::readTypeVersionRequest(static_cast<std::uint8_t>(target_.i2cAddress)), true);
        break;
    case 31:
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

void UpgradeSequence::stepCheckModule()
{
    if (!target_.bin) {
        state_ = 3;
        closeConnection();
        return;
    }
    const CheckVerdict verdict = checkImage(DeviceKind::Module, module_, *target_.bin->header, target_.batch);
    if (verdict.kind == CheckVerdict::Kind::Ask) {
        stopAwaiting();
        awaiting_ = Awaiting::Question;
        out_.push_back(EngineAction::withText(EngineAction::Kind::AskQuestion, verdict.text));
        return;
    }
    if (verdict.kind == CheckVerdict::Kind::Refuse) {
        report(verdict.text);
        message(verdict.text);
    }
    continueAfterCheck(verdict.kind == CheckVerdict::Kind::Accept);
}

void UpgradeSequence::stepCheckI2CDevice()
{
    const CheckVerdict verdict = checkImage(DeviceKind::I2CDevice, device_, *target_.bi2->header, target_.batch);
    if (verdict.kind == CheckVerdict::Kind::Ask) {
        stopAwaiting();
        awaiting_ = Awaiting::Question;
        out_.push_back(EngineAction::withText(EngineAction::Kind::AskQuestion, verdict.text));
        return;
    }
    if (verdict.kind == CheckVerdict::Kind::Refuse) {
        report(verdict.text);
        message(verdict.text);
    }
    continueAfterCheck(verdict.kind == CheckVerdict::Kind::Accept);
}

// The end of the check steps, also after the downgrade question.
void UpgradeSequence::continueAfterCheck(bool accepted)
{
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

// One 500 ms tick of a flashing wait; the progress bar falls from 96 to 0.
void UpgradeSequence::countdown(int nextState)
{
    if (countdownMs_ < 1) {
        state_ = nextState;
        notify(UpgradeEvent::Progress, 0);
        connectTo(kControlPort);
        return;
    }
    countdownMs_ -= kStepWaitMs;
    wait();
    notify(UpgradeEvent::Progress, countdownMs_ * 100 / kFlashingWaitMs);
}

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
    const std::size_t length = i2cflash::paddedLength(target_.bi2->bytes.size());
    send(i2cflash::startFlashingRequest(static_cast<std::uint8_t>(target_.i2cAddress), length), false);
    return true;
}

// ---- building blocks -------------------------------------------------------

void UpgradeSequence::connectTo(int port)
{
    if (!checkIpText(target_.ip)) {
        report("Invalid IP Address : " + target_.ip);
        message("Invalid IP Address : " + target_.ip);
        return;
    }
    if (link_ == Link::Closing) {
        port_ = port;
        connectAfterClose_ = true;
        awaiting_ = Awaiting::Connection;
        out_.push_back(EngineAction::timed(EngineAction::Kind::ArmDeadline, timeouts_.connectMs));
        return;
    }
    if (link_ != Link::Closed)
        return;
    port_ = port;
    link_ = Link::Connecting;
    cutter_.reset();
    awaiting_ = Awaiting::Connection;
    out_.push_back(EngineAction::connect(port));
    out_.push_back(EngineAction::timed(EngineAction::Kind::ArmDeadline, timeouts_.connectMs));
}

// The next step runs on the disconnect event that the close brings.
void UpgradeSequence::closeConnection()
{
    if (link_ == Link::Connecting) {
        // An attempt still under way is dropped; no disconnect event follows it.
        link_ = Link::Closed;
        out_.push_back(EngineAction::of(EngineAction::Kind::Close));
        return;
    }
    if (link_ != Link::Open)
        return;
    link_ = Link::Closing;
    if (awaiting_ == Awaiting::Answer)
        stopAwaiting();
    out_.push_back(EngineAction::of(EngineAction::Kind::Close));
}

void UpgradeSequence::send(ByteBuffer bytes, bool awaitAnswer)
{
    if (link_ != Link::Open)
        return;
    out_.push_back(EngineAction::send(std::move(bytes)));
    if (awaitAnswer) {
        awaiting_ = Awaiting::Answer;
        out_.push_back(EngineAction::timed(EngineAction::Kind::ArmDeadline, timeouts_.answerMs));
    }
}

void UpgradeSequence::wait()
{
    if (awaiting_ == Awaiting::Answer)
        stopAwaiting(); // the answer came: the sequence moves on
    out_.push_back(EngineAction::timed(EngineAction::Kind::StartWait, kStepWaitMs));
}

void UpgradeSequence::report(const std::string& text)
{
    out_.push_back(EngineAction::withText(EngineAction::Kind::Report, text));
}

void UpgradeSequence::message(const std::string& text)
{
    out_.push_back(EngineAction::notify(UpgradeEvent::Message, -1, text));
}

void UpgradeSequence::notify(UpgradeEvent event, int percent)
{
    out_.push_back(EngineAction::notify(event, percent, "0"));
}

void UpgradeSequence::failSequence(const std::string& text)
{
    report(text);
    message(text);
    endFailed();
}

void UpgradeSequence::endFailed()
{
    notify(UpgradeEvent::Failed);
    state_ = kIdleState;
    settle();
}

// Nothing is awaited any more, both upload buffers are emptied and an open
// connection is closed.
void UpgradeSequence::settle()
{
    stopAwaiting();
    connectAfterClose_ = false;
    i2cBuffer_.clear();
    upload_ = UploadSession(UploadBehaviour::Reflasher);
    closeConnection();
}

void UpgradeSequence::stopAwaiting()
{
    if (awaiting_ == Awaiting::Nothing)
        return;
    awaiting_ = Awaiting::Nothing;
    out_.push_back(EngineAction::of(EngineAction::Kind::CancelDeadline));
}

} // namespace ruvo::reflasher
