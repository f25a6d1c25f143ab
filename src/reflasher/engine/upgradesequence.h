#pragma once
// The upgrade sequence of Reflasher's engine: module firmware (check, upload,
// read-back, activate, reset, flashing wait, version), then the web image, then
// the I2C device's firmware (check, block writes with read-back, start
// flashing, wait, version). It is a state machine of states 0 to 33 (33 idle)
// that moves one step per event; every event returns the actions to carry out.
// It holds no socket, timer or clock, so it runs whole in tests.
#include "answercutter.h"
#include "compatibility.h"
#include "reflasher/images/firmwareimage.h"
#include "upgradeaction.h"
#include "webcontent/uploadexchange.h"

#include <functional>
#include <optional>
#include <string>

namespace ruvo::reflasher {

// One upgrade: the module's address, the I2C address of the device behind it,
// the images (borrowed: the owner keeps them alive until the sequence is idle;
// null when not selected) and whether it runs unattended.
struct UpgradeTarget {
    std::string ip = "0";
    int i2cAddress = 0;
    const LoadedImage* bin = nullptr;
    const LoadedImage* bi2 = nullptr;
    const LoadedImage* web = nullptr;
    bool batch = false;
};

class UpgradeSequence {
public:
    explicit UpgradeSequence(EngineTimeouts timeouts = {}) : timeouts_(timeouts) { }

    // Checks the target in this order: the address, the module's presence, the
    // I2C address, at least one image (and that each is whole). The presence
    // check is an action whose result comes back through onPresence; the state
    // is 0 meanwhile. Refused: the reason is reported and sent, then Failed.
    // The result is false when the start was refused at once (a bad address, or
    // a run already going); a refusal that waits for the presence check comes
    // with onPresence.
    bool startUpgrade(const UpgradeTarget& target, EngineActions& actions);

    // The presence check's result: absent ends the start with "No device
    // connected at IP address: "; present goes on with the start's other checks
    // and then opens the control port.
    EngineActions onPresence(bool present);
    EngineActions onConnected();
    EngineActions onDisconnected();
    EngineActions onBytesRead(ByteView bytes);
    EngineActions onConnectionError();
    EngineActions onTimer();
    EngineActions onDeadline();
    EngineActions onReadBack(const ReadBackResult& result);
    // The come-back bound's timer fired.
    EngineActions onComeBackBound();
    EngineActions onQuestionAnswered(bool yes);
    // Stopped from outside: the run ends where it is, without Failed; waits and
    // time-outs stop and the connection is closed.
    EngineActions interrupt();

    int getState() const { return state_; }
    bool running() const { return state_ != kIdleState; }
    // The last run was ended by a refusal of its start (nothing was connected).
    bool startRefused() const { return startRefused_; }

    // Images of the current or last run: confirmed on the device (the module's
    // new version read, the web upload acknowledged, the device's new version
    // read), and the first one not confirmed yet while the run goes on.
    bool imageDone(ImageKind kind) const;
    std::optional<ImageKind> imageUnderWay() const;
    // The images of the run that have not begun yet are dropped: the run ends
    // with Succeeded once the image under way is confirmed (a fleet's Ctrl-C).
    void endAfterCurrentImage();
    const UpgradeTarget& target() const { return target_; }
    const EngineTimeouts& timeouts() const { return timeouts_; }
    const DeviceValues& moduleValues() const { return module_; }
    const DeviceValues& i2cValues() const { return device_; }
    // The port the connection is set to.
    int port() const { return port_; }

private:
    enum class Awaiting { Nothing, Presence, Connection, Answer, ReadBack, Question };

    void refuseStart(const std::string& refusal);
    std::string refusalAfterPresence() const;
    void runStep();
    void stepCheck(DeviceKind kind);
    void stepReadBack(const ReadBackResult& result);
    void continueAfterCheck(bool accepted);
    void countdown(int nextState);
    void startComeBack(DeviceKind kind);
    bool retryComeBack(const std::string& reason);
    void failComeBack();
    void endComeBack();
    bool announceRead();
    bool prepareUpload(const LoadedImage* image, bool wrapAsFirmware, const char* socketMessage);
    bool prepareI2CUpload();
    bool sendStartFlashing();

    void handleAnswer(ByteView answer);
    void handleMainPortAnswer(ByteView read);
    void handleUploadAnswer(ByteView read);
    void handleI2CAnswer(ByteView data);
    void handleI2CError(std::uint8_t code);
    void failI2C(const std::string& text);

    // Building blocks of the steps.
    void connectTo(int port);
    void closeConnection();
    void send(ByteBuffer bytes, bool awaitAnswer);
    void wait(int ms = kStepWaitMs);
    void report(const std::string& text);
    void message(const std::string& text);
    void notify(UpgradeEvent event, int percent = -1);
    void failSequence(const std::string& text); // report, Message, Failed, idle, connection closed
    void endFailed();                            // Failed, idle, connection closed
    void settle();
    void stopAwaiting();
    void beginEvent();

    EngineTimeouts timeouts_;
    EngineActions out_;
    int state_ = kIdleState;
    int furthestState_ = 0; // the furthest state the run has reached (states only rise within a run)
    bool startRefused_ = false;
    UpgradeTarget target_;

    // Closing: our close is under way; reads and errors are no longer for us.
    enum class Link { Closed, Connecting, Open, Closing };
    Link link_ = Link::Closed;
    bool connectAfterClose_ = false; // a new run wants the port while the last close is still under way
    int port_ = 0;
    Awaiting awaiting_ = Awaiting::Nothing;
    AnswerCutter cutter_;
    ByteBuffer answer_; // the answer being judged, kept to reuse its room

    UploadSession upload_ {UploadBehaviour::Reflasher};
    ByteBuffer i2cBuffer_;
    std::size_t blockIndex_ = 0;
    int countdownMs_ = 0;

    // From a flashing wait until the device answers its version read: a device that
    // refuses the connection, or an I2C device that is busy or answers invalidly, is
    // tried again every second until the bound passes.
    std::optional<DeviceKind> comeBack_;
    bool comeBackPassed_ = false;
    bool retryPause_ = false;      // a retry waits for the step timer before it connects
    bool waitingAnnounced_ = false; // "Waiting for ... to come back…" was sent
    bool readAnnounced_ = false;    // "Read new firmware version." was sent
    std::string lastTry_;           // why the last try failed

    DeviceValues module_;
    DeviceValues device_;
};

} // namespace ruvo::reflasher
