#pragma once
// Reflasher's upgrade engine: the upgrade sequence carried out over one TCP
// connection, one 500 ms step timer, one time-out timer, the come-back bound's
// timer, the presence prober and the HTTP read-back. Everything runs on the
// thread of the event loop and nothing blocks it; several engines can run side
// by side in one loop (they share nothing).
#include "upgradesequence.h"

#include "discovery/presenceprober.h"

#include <QObject>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>

template <typename T>
class QFutureWatcher;

namespace ruvo::reflasher {

class VRKCReflasher : public QObject {
    Q_OBJECT
public:
    // Yes/No warning box with the caption "Warning"; the window installs a dialog.
    using QuestionFunction = std::function<bool(const std::string& text, const std::string& caption)>;
    using ReportFunction = std::function<void(const std::string& text)>;
    // Checks whether anything is at `ip` and calls `done` with the verdict, now or later.
    using PresenceFunction = std::function<void(const std::string& ip, std::function<void(bool present)> done)>;

    explicit VRKCReflasher(UpgradeCallback callback, QObject* parent = nullptr);
    ~VRKCReflasher() override;

    bool startUpgrade(const std::string& ip, int i2cAddress, const LoadedImage* bin, const LoadedImage* bi2,
        const LoadedImage* web, bool batch);
    int getState() const { return sequence_.getState(); }
    // Ends a run from outside (a signal): no Failed, the connection is closed.
    void interrupt();
    const UpgradeSequence& sequence() const { return sequence_; }

    // Without a question function every downgrade question is answered No.
    void setQuestionFunction(QuestionFunction f) { question_ = std::move(f); }
    // By default errors go to reportText.
    void setReportFunction(ReportFunction f) { report_ = std::move(f); }
    // By default the presence prober: an ICMP echo (at most 1,000 ms) or, without
    // an echo socket, a TCP connection to the control port (at most 2,000 ms).
    void setPresenceFunction(PresenceFunction f) { presence_ = std::move(f); }
    discovery::PresenceProber& presenceProber() { return prober_; }
    void setTimeouts(EngineTimeouts timeouts) { sequence_ = UpgradeSequence(timeouts); }
    // The web server's port of the read-back (80; tests on loopback shift it).
    void setHttpPort(int port) { httpPort_ = port; }
    // Port numbers are shifted by this much (tests on loopback); the presence
    // check's TCP port too.
    void setPortOffset(int offset);
    int portOffset() const { return portOffset_; }
    // The images of the run not begun yet are dropped; the run ends after the one under way.
    void endAfterCurrentImage() { sequence_.endAfterCurrentImage(); }
    // Sees every action as it is carried out (benchmarks time the blocks with it).
    void setTraceFunction(std::function<void(const EngineAction&)> f) { trace_ = std::move(f); }

private:
    // Runs `event` (a call into the sequence) and carries its actions out; while
    // other actions are under way it waits in pending_ (a close that disconnects at
    // once), so every step sees the actions of the one before done.
    template <typename Event>
    void deliver(Event&& event)
    {
        if (dispatching_) {
            pending_.emplace_back(std::forward<Event>(event));
            return;
        }
        dispatching_ = true;
        carryOutAll(event());
        while (!pending_.empty()) {
            auto next = std::move(pending_.front());
            pending_.pop_front();
            carryOutAll(next());
        }
        dispatching_ = false;
    }
    void carryOutAll(const EngineActions& actions);
    void carryOut(const EngineAction& action);
    void fetchReadBack();
    void checkPresence(const std::string& ip);
    void armDeadline(int ms);
    void deadlineTimerFired();

    UpgradeSequence sequence_;
    UpgradeCallback callback_;
    QuestionFunction question_;
    ReportFunction report_;
    PresenceFunction presence_;
    discovery::PresenceProber prober_;
    std::function<void(const EngineAction&)> trace_;
    QTcpSocket socket_;
    QTimer stepTimer_;
    QTimer comeBackTimer_; // the bound on a device's come-back after flashing
    // The time-out is re-armed with every block; moving a time stamp is cheaper than
    // restarting a timer each time, so the timer only checks the stamp when it fires.
    QTimer deadline_;
    QElapsedTimer clock_;
    qint64 deadlineAtMs_ = -1;   // -1: no time-out armed
    qint64 timerFiresAtMs_ = -1; // when deadline_ will fire, while it runs
    std::unique_ptr<QFutureWatcher<ReadBackResult>> readBack_;
    int httpPort_ = 80;
    int portOffset_ = 0;
    std::deque<std::function<EngineActions()>> pending_;
    bool dispatching_ = false;
    ByteBuffer readBuffer_; // each read lands here; its room is kept
};

} // namespace ruvo::reflasher
