#pragma once
// Runs the upgrade sequence against the virtual module's core on a simulated
// clock: the presence check, connections, answers, the step timer, the time-out
// timer, the come-back bound and the read-back are events on one queue, so a
// whole upgrade with its 15.5 s waits takes milliseconds. Hooks set the presence
// verdict, let a test drop connects, change answers or the read-back body, and
// answer the downgrade question; a test may also close the connection from the
// module's side and add events of its own.
#include "reflasher/engine/upgradesequence.h"
#include "virtualmodule/sessions.h"
#include "virtualmodule/virtual_module.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ruvo::reflasher::test {

struct Notice {
    UpgradeEvent kind = UpgradeEvent::Message;
    int percent = -1;
    std::string text;
    std::int64_t atMs = 0; // simulated time of the notice
};

struct SentFrame {
    int port = 0;
    ByteBuffer bytes;
};

class SequenceWorld {
public:
    explicit SequenceWorld(const vmod::ModuleConfig& config, EngineTimeouts timeouts = {})
        : now_(std::make_shared<std::int64_t>(1000))
        , module(config, [n = now_] { return *n; })
        , sequence(timeouts)
    {
    }

    // Test hooks.
    bool present = true;       // the verdict of the presence check
    int presenceMs = 1;        // how long the presence check takes
    bool connectsVanish = false;   // a connect gets neither the connect nor the error event
    bool answerQuestionsYes = false;
    std::function<void(ReadBackResult&)> readBackHook; // change what the read-back brings
    bool readBackNeverEnds = false;
    // Every answer the module writes passes here first; clear it to drop the answer.
    std::function<void(int port, ByteBuffer& answer)> answerHook;

    bool start(const UpgradeTarget& target)
    {
        EngineActions actions;
        const bool ok = sequence.startUpgrade(target, actions);
        carryOut(actions);
        return ok;
    }

    // Runs events until nothing is scheduled, `limitMs` of simulated time passed,
    // or `stop` says so after an event.
    void run(std::int64_t limitMs = 300000, const std::function<bool()>& stop = {})
    {
        const std::int64_t end = *now_ + limitMs;
        while (!queue_.empty()) {
            auto first = queue_.begin();
            if (first->first.first > end)
                break;
            *now_ = std::max(*now_, first->first.first);
            auto fire = std::move(first->second);
            queue_.erase(first);
            fire();
            if (stop && stop())
                break;
        }
    }

    std::int64_t now() const { return *now_; }

    // A stop from outside (a signal), carried out like any event.
    void interrupt() { carryOut(sequence.interrupt()); }
    bool connectionOpen() const { return session_ != nullptr; }

    // A test's own event, `delayMs` of simulated time from now.
    void after(std::int64_t delayMs, std::function<void()> what) { schedule(delayMs, std::move(what)); }

    // The module closes the connection now: the error and disconnect events a
    // socket gives when the peer closes. Answers still on their way are lost.
    void moduleCloses()
    {
        if (!session_)
            return;
        session_.reset();
        ++sessionId_;
        carryOut(sequence.onConnectionError());
        carryOut(sequence.onDisconnected());
    }

    // The come-back bound's event, delivered now whether or not its timer was
    // stopped: what a carrier that forgot the stop would bring.
    void comeBackBoundFires() { carryOut(sequence.onComeBackBound()); }
    // The come-back bound's timer was started and has neither fired nor been stopped.
    bool comeBackArmed() const { return comeBackArmed_; }

    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const Notice& n : notices)
            if (n.kind == UpgradeEvent::Message)
                out.push_back(n.text);
        return out;
    }
    std::vector<int> progress() const
    {
        std::vector<int> out;
        for (const Notice& n : notices)
            if (n.kind == UpgradeEvent::Progress)
                out.push_back(n.percent);
        return out;
    }
    int count(UpgradeEvent kind) const
    {
        int c = 0;
        for (const Notice& n : notices)
            c += n.kind == kind;
        return c;
    }
    // Simulated time of the first notice of `kind`; -1 when none came.
    std::int64_t firstAt(UpgradeEvent kind) const
    {
        for (const Notice& n : notices)
            if (n.kind == kind)
                return n.atMs;
        return -1;
    }
    bool sentFunction(int port, std::uint16_t function) const
    {
        for (const SentFrame& f : sent)
            if (f.port == port && f.bytes.size() >= 2 && readBe16(f.bytes, 0) == function)
                return true;
        return false;
    }

    std::shared_ptr<std::int64_t> now_;
    vmod::VirtualModule module;
    UpgradeSequence sequence;
    std::vector<Notice> notices;
    std::vector<std::string> reports;
    std::vector<std::string> questions;
    std::vector<SentFrame> sent;
    std::vector<std::string> presenceChecks; // the addresses checked
    int connects = 0;

private:
    using Event = std::function<EngineActions()>;

    void schedule(std::int64_t delayMs, std::function<void()> fire)
    {
        queue_.emplace(std::make_pair(*now_ + delayMs, order_++), std::move(fire));
    }
    void post(std::int64_t delayMs, Event event)
    {
        schedule(delayMs, [this, event = std::move(event)] { carryOut(event()); });
    }
    // A timer that a later start or stop replaces.
    void startTimer(int which, std::int64_t ms, Event event)
    {
        const std::uint64_t generation = ++timerGeneration_[which];
        schedule(ms, [this, which, generation, event = std::move(event)] {
            if (timerGeneration_[which] == generation)
                carryOut(event());
        });
    }

    void carryOut(const EngineActions& actions)
    {
        for (const EngineAction& a : actions)
            carryOut(a);
    }

    void carryOut(const EngineAction& a)
    {
        using Kind = EngineAction::Kind;
        switch (a.kind) {
        case Kind::CheckPresence:
            presenceChecks.push_back(a.text);
            post(presenceMs, [this] { return sequence.onPresence(present); });
            break;
        case Kind::Connect:
            ++connects;
            connectedPort_ = a.port;
            if (connectsVanish)
                break;
            if (!module.available()) {
                post(0, [this] { return sequence.onConnectionError(); });
                break;
            }
            session_ = vmod::makeSession(
                a.port == kFlashPort ? vmod::TcpService::Flash : vmod::TcpService::Control, module);
            ++sessionId_;
            post(0, [this] { return sequence.onConnected(); });
            break;
        case Kind::Send:
            sent.push_back({connectedPort_, a.bytes});
            if (session_)
                answer(session_->feed(a.bytes));
            break;
        case Kind::Close:
            if (session_) {
                session_.reset();
                ++sessionId_;
                post(0, [this] { return sequence.onDisconnected(); });
            }
            break;
        case Kind::StartWait:
            startTimer(0, a.ms, [this] { return sequence.onTimer(); });
            break;
        case Kind::StopWait:
            ++timerGeneration_[0];
            break;
        case Kind::ArmDeadline:
            startTimer(1, a.ms, [this] { return sequence.onDeadline(); });
            break;
        case Kind::CancelDeadline:
            ++timerGeneration_[1];
            break;
        case Kind::ArmComeBack:
            comeBackArmed_ = true;
            startTimer(2, a.ms, [this] {
                comeBackArmed_ = false;
                return sequence.onComeBackBound();
            });
            break;
        case Kind::CancelComeBack:
            comeBackArmed_ = false;
            ++timerGeneration_[2];
            break;
        case Kind::FetchReadBack: {
            if (readBackNeverEnds)
                break;
            ReadBackResult result;
            if (module.available()) {
                if (auto entry = module.servedEntry("/hex.hex")) {
                    result.requestOk = true;
                    result.status = 200;
                    result.body = *entry;
                } else {
                    result.status = 404;
                }
            }
            if (readBackHook)
                readBackHook(result);
            post(5, [this, result] { return sequence.onReadBack(result); });
            break;
        }
        case Kind::AskQuestion:
            questions.push_back(a.text);
            post(0, [this] { return sequence.onQuestionAnswered(answerQuestionsYes); });
            break;
        case Kind::Report:
            reports.push_back(a.text);
            break;
        case Kind::Notify:
            notices.push_back({a.event, a.percent, a.text, *now_});
            break;
        }
    }

    // The module's writes reach the engine as reads; its close as the error and
    // disconnect events a socket gives when the peer closes.
    void answer(const vmod::StreamActions& actions)
    {
        std::int64_t delay = 1;
        const int id = sessionId_;
        for (const vmod::StreamAction& s : actions) {
            switch (s.kind) {
            case vmod::StreamAction::Kind::Delay:
                delay += s.delayMs;
                break;
            case vmod::StreamAction::Kind::Write: {
                ByteBuffer bytes = s.bytes;
                if (answerHook)
                    answerHook(connectedPort_, bytes);
                if (bytes.empty())
                    break;
                schedule(delay, [this, id, bytes] {
                    if (id == sessionId_)
                        carryOut(sequence.onBytesRead(bytes));
                });
                break;
            }
            case vmod::StreamAction::Kind::Close:
                schedule(delay, [this, id] {
                    if (id == sessionId_)
                        moduleCloses();
                });
                break;
            }
        }
    }

    std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> queue_;
    std::uint64_t order_ = 0;
    std::map<int, std::uint64_t> timerGeneration_;
    std::unique_ptr<vmod::Session> session_;
    int sessionId_ = 0;
    int connectedPort_ = 0;
    bool comeBackArmed_ = false;
};

} // namespace ruvo::reflasher::test
