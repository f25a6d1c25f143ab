// The upgrade sequence's start, its events and the building blocks of its steps.
#include "upgradesequence.h"

#include "common/network/iptext.h"
#include "readback.h"
#include "webcontent/firmwarewrap.h"
#include "webcontent/webimagecheck.h"

#include <algorithm>

namespace ruvo::reflasher {

namespace {
constexpr int kMinI2CAddress = 8;
constexpr int kMaxI2CAddress = 119;

// Empty when there is no web image or it passes the web image check.
std::string webImageRefusal(const LoadedImage* web)
{
    if (!web)
        return {};
    const WebImageCheck check = checkWebImage(web->bytes);
    return check.ok ? std::string() : refusedWebImageMessage(web->fileName, check.error);
}
} // namespace

// ---- start ----------------------------------------------------------------

bool UpgradeSequence::startUpgrade(const UpgradeTarget& target, EngineActions& actions)
{
    beginEvent();
    if (state_ != kIdleState)
        return false; // one upgrade at a time; the running one goes on untouched
    startRefused_ = false;
    if (!checkIpText(target.ip)) {
        refuseStart("IP address " + target.ip + " not valid.");
        actions = std::move(out_);
        return false;
    }
    target_ = target;
    module_ = {};
    device_ = {};
    furthestState_ = 0;
    // The wait that follows Succeeded in states 22 and 23 must not step the new run.
    out_.push_back(EngineAction::of(EngineAction::Kind::StopWait));
    state_ = 0;
    awaiting_ = Awaiting::Presence;
    out_.push_back(EngineAction::withText(EngineAction::Kind::CheckPresence, target.ip));
    actions = std::move(out_);
    return true;
}

// The start's checks after the presence check, in the order a user sees them.
std::string UpgradeSequence::refusalAfterPresence() const
{
    const UpgradeTarget& target = target_;
    if (target.bi2 && (target.i2cAddress < kMinI2CAddress || target.i2cAddress > kMaxI2CAddress))
        return "I2C address " + std::to_string(target.i2cAddress) + " not valid.";
    if (!target.bin && !target.bi2 && !target.web)
        return "No bin, nor bi2, nor web file has been selected.";
    if (target.bin && !target.bin->header)
        return "Bin file not valid.";
    if (target.bi2 && !target.bi2->header)
        return "Bi2 file not valid.";
    if (target.bin && target.bin->bytes.size() > kMaxFirmwareFileSize)
        // The loader refuses such a file already; a caller that skipped it must not get as far as an erase.
        return "The *.bin file is " + std::to_string(target.bin->bytes.size())
            + " bytes long; a module firmware image holds at most " + std::to_string(kMaxFirmwareFileSize) + " bytes.";
    // The same for a web image: its upload would erase the module's web area first.
    return webImageRefusal(target.web);
}

void UpgradeSequence::refuseStart(const std::string& refusal)
{
    report(refusal);
    message(refusal);
    state_ = kIdleState;
    startRefused_ = true;
    notify(UpgradeEvent::Failed);
}

// ---- images of the run ------------------------------------------------------

bool UpgradeSequence::imageDone(ImageKind kind) const
{
    const int furthest = std::max(furthestState_, state_ == kIdleState ? 0 : state_);
    switch (kind) {
    case ImageKind::Bin:
        return target_.bin && furthest >= 18; // state 18: the new firmware version was read
    case ImageKind::Web:
        return target_.web && furthest >= 22; // state 22: the last block was acknowledged
    case ImageKind::Bi2:
        return target_.bi2 && furthest >= 32; // state 32: the device's new version was read
    }
    return false;
}

std::optional<ImageKind> UpgradeSequence::imageUnderWay() const
{
    if (state_ == kIdleState)
        return std::nullopt;
    const std::pair<ImageKind, const LoadedImage*> order[] = {
        {ImageKind::Bin, target_.bin}, {ImageKind::Web, target_.web}, {ImageKind::Bi2, target_.bi2}};
    for (const auto& [kind, image] : order)
        if (image && !imageDone(kind))
            return kind;
    return std::nullopt;
}

void UpgradeSequence::endAfterCurrentImage()
{
    if (state_ == kIdleState)
        return;
    // The web image begins at state 20 (after the module firmware) and the I2C
    // device's at state 24; until then the sequence has not looked at them.
    if (target_.bin && state_ < 20)
        target_.web = nullptr;
    if ((target_.bin || target_.web) && state_ < 24)
        target_.bi2 = nullptr;
}

// ---- events ----------------------------------------------------------------

EngineActions UpgradeSequence::onPresence(bool present)
{
    beginEvent();
    if (awaiting_ != Awaiting::Presence || state_ != 0)
        return {};
    awaiting_ = Awaiting::Nothing;
    std::string refusal = present ? refusalAfterPresence() : "No device connected at IP address: " + target_.ip;
    if (!refusal.empty()) {
        refuseStart(refusal);
        return std::move(out_);
    }
    runStep();
    return std::move(out_);
}

EngineActions UpgradeSequence::onConnected()
{
    beginEvent();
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
    beginEvent();
    const bool ours = link_ == Link::Closing;
    link_ = Link::Closed;
    if (awaiting_ == Awaiting::Presence)
        return {}; // the last run's close; the new one connects after its presence check
    if (connectAfterClose_) {
        connectAfterClose_ = false;
        connectTo(port_);
        return std::move(out_);
    }
    if (!ours && state_ != kIdleState && (awaiting_ == Awaiting::Answer || awaiting_ == Awaiting::Question)) {
        // The module closed the connection while an answer was due or the question was open.
        const std::string text = "Error of connection on TCP port " + std::to_string(port_);
        if (!retryComeBack(text))
            failSequence(text);
        return std::move(out_);
    }
    runStep();
    return std::move(out_);
}

EngineActions UpgradeSequence::onBytesRead(ByteView bytes)
{
    beginEvent();
    if (link_ != Link::Open || state_ == kIdleState)
        return {};
    // One answer per read, as the module sends one per request: a read that
    // completes more than one (a doubled answer) is judged by the first.
    bool complete = false;
    cutter_.feed(bytes, [this, &complete](ByteView answer) {
        if (!complete)
            answer_.assign(answer.begin(), answer.end());
        complete = true;
    });
    if (complete)
        handleAnswer(answer_);
    return std::move(out_);
}

EngineActions UpgradeSequence::onConnectionError()
{
    beginEvent();
    if (link_ == Link::Closing || state_ == kIdleState || awaiting_ == Awaiting::Presence)
        return {};
    if (link_ == Link::Connecting)
        link_ = Link::Closed; // the attempt is over
    const std::string text = "Error of connection on TCP port " + std::to_string(port_);
    if (!retryComeBack(text))
        failSequence(text);
    return std::move(out_);
}

EngineActions UpgradeSequence::onTimer()
{
    beginEvent();
    if (awaiting_ == Awaiting::Presence)
        return {}; // a wait left over from the last run; the start goes on with the presence result
    retryPause_ = false; // the second between two tries of a come-back is over
    runStep();
    return std::move(out_);
}

EngineActions UpgradeSequence::onDeadline()
{
    beginEvent();
    const std::string port = std::to_string(port_);
    switch (awaiting_) {
    case Awaiting::Connection:
    case Awaiting::Answer: {
        const std::string text = awaiting_ == Awaiting::Connection
            ? "Time-out of connection on TCP port " + port
            : "Time-out: no answer from the device on TCP port " + port;
        if (!retryComeBack(text))
            failSequence(text);
        break;
    }
    case Awaiting::ReadBack:
        failSequence("Time-out of the HTTP read-back of " + std::string(kReadBackPath));
        break;
    case Awaiting::Nothing:
    case Awaiting::Presence:
    case Awaiting::Question:
        break;
    }
    return std::move(out_);
}

EngineActions UpgradeSequence::onReadBack(const ReadBackResult& result)
{
    beginEvent();
    if (awaiting_ != Awaiting::ReadBack || state_ != 8)
        return {};
    stopAwaiting();
    stepReadBack(result);
    return std::move(out_);
}

EngineActions UpgradeSequence::onComeBackBound()
{
    beginEvent();
    if (!comeBack_ || state_ == kIdleState)
        return {};
    comeBackPassed_ = true;
    // Between two tries, or while a try still connects, it has not come back. A try
    // that is connected and waiting for its answer is left to that answer.
    if (retryPause_ || link_ == Link::Connecting)
        failComeBack();
    return std::move(out_);
}

EngineActions UpgradeSequence::onQuestionAnswered(bool yes)
{
    beginEvent();
    if (awaiting_ != Awaiting::Question)
        return {};
    awaiting_ = Awaiting::Nothing;
    continueAfterCheck(yes);
    return std::move(out_);
}

EngineActions UpgradeSequence::interrupt()
{
    beginEvent();
    if (state_ == kIdleState)
        return {};
    state_ = kIdleState;
    out_.push_back(EngineAction::of(EngineAction::Kind::StopWait));
    settle();
    return std::move(out_);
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

// Each event starts a fresh action list; room for a few actions saves regrowing it per block.
void UpgradeSequence::beginEvent()
{
    if (state_ != kIdleState)
        furthestState_ = std::max(furthestState_, state_);
    out_ = {};
    out_.reserve(6);
}

void UpgradeSequence::wait(int ms)
{
    if (awaiting_ == Awaiting::Answer)
        stopAwaiting(); // the answer came: the sequence moves on
    out_.push_back(EngineAction::timed(EngineAction::Kind::StartWait, ms));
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
    endComeBack();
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
