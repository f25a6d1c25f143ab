#pragma once
// What the upgrade sequence asks its carrier to do, and the notifications it
// sends to the window. The sequence itself owns no socket, timer or clock: each
// event it is given returns the actions to carry out, in order.
#include "common/core/bytes.h"
#include "protocol/ports.h"

#include <functional>
#include <string>
#include <vector>

namespace ruvo::reflasher {

enum class UpgradeEvent { Message = 0, Progress = 1, Succeeded = 2, Failed = 3 };

// Message: percent -1, text the line to show. Progress: 0 to 100, text "0".
// Succeeded and Failed: percent -1, text "0".
using UpgradeCallback = std::function<void(UpgradeEvent kind, int percent, const std::string& text)>;

constexpr int kIdleState = 33;
constexpr int kStepWaitMs = 500;
constexpr int kFlashingWaitMs = 15000;
// After a flashing wait a device that is not back yet is tried again this often.
constexpr int kComeBackRetryMs = 1000;

struct EngineAction {
    enum class Kind {
        CheckPresence,  // is anything at the address `text`? A presence result follows
        Connect,        // open the connection to `port` of the target
        Send,           // one send of `bytes` on the open connection
        Close,          // close gracefully (bytes not yet sent still go out); a disconnect event follows
        StartWait,      // start the one-shot step timer with `ms`
        StopWait,       // stop the step timer (a wait left over from the last run)
        ArmDeadline,    // (re)start the time-out timer with `ms`
        CancelDeadline, // stop the time-out timer
        ArmComeBack,    // start the come-back bound's one-shot timer with `ms`
        CancelComeBack, // stop the come-back bound's timer
        FetchReadBack,  // GET /hex.hex from the target's web server; a read-back result follows
        AskQuestion,    // a Yes/No warning box with `text`; an answer follows
        Report,         // an error entry with `text`
        Notify,         // the window callback: `event`, `percent`, `text`
    };
    Kind kind = Kind::Notify;
    int port = 0;
    ByteBuffer bytes;
    int ms = 0;
    std::string text;
    UpgradeEvent event = UpgradeEvent::Message;
    int percent = -1;

    bool operator==(const EngineAction&) const = default;

    static EngineAction of(Kind kind)
    {
        EngineAction a;
        a.kind = kind;
        return a;
    }
    static EngineAction connect(int port)
    {
        EngineAction a = of(Kind::Connect);
        a.port = port;
        return a;
    }
    static EngineAction send(ByteBuffer bytes)
    {
        EngineAction a = of(Kind::Send);
        a.bytes = std::move(bytes);
        return a;
    }
    static EngineAction timed(Kind kind, int ms)
    {
        EngineAction a = of(kind);
        a.ms = ms;
        return a;
    }
    static EngineAction withText(Kind kind, std::string text)
    {
        EngineAction a = of(kind);
        a.text = std::move(text);
        return a;
    }
    static EngineAction notify(UpgradeEvent event, int percent, std::string text)
    {
        EngineAction a = withText(Kind::Notify, std::move(text));
        a.event = event;
        a.percent = percent;
        return a;
    }
};
using EngineActions = std::vector<EngineAction>;

// How long each awaited thing may take before the sequence gives up. The first
// three are far above a slow LAN's round trip and below 10 s.
struct EngineTimeouts {
    int connectMs = 5000;  // from opening a connection to the connect event
    int answerMs = 8000;   // from a request (or an upload block) to its answer
    int readBackMs = 10000; // the whole HTTP read-back
    // From the start of a flashing wait until a device that still does not answer
    // fails the run: four times the fixed wait, for a module or I2C device that
    // takes longer than the fixed wait to install its firmware.
    int comeBackMs = 60000;
};

// What the HTTP read-back brought.
struct ReadBackResult {
    bool requestOk = false; // the server answered with a success status
    int status = 0;         // HTTP status, 0 when there was no answer at all
    ByteBuffer body;
};

} // namespace ruvo::reflasher
