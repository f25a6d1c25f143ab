#pragma once
// The presence check on the event loop: the same check as testPing (an ICMP
// echo, or a TCP connection to the module's port without an echo socket), but
// the socket is watched by a notifier and the bound by a timer, so the loop
// never waits. Each probe ends with exactly one finished(), always on a later
// turn of the loop than the call that started it.
#include "presence.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace ruvo::discovery {

class PresenceProber : public QObject {
    Q_OBJECT
public:
    explicit PresenceProber(QObject* parent = nullptr);
    ~PresenceProber() override;

    void setSettings(const PresenceSettings& settings) { settings_ = settings; }
    const PresenceSettings& settings() const { return settings_; }
    // Where the once-per-process line naming the check goes (by default the
    // error log, without a box).
    void setLogFunction(std::function<void(const std::string&)> f) { log_ = std::move(f); }

    // Checks `ip` (dotted decimal; anything else is absent). A probe still
    // running is dropped without its finished().
    void probe(const std::string& ip);
    void cancel();
    bool busy() const { return check_ != nullptr || pendingResult_; }

signals:
    void finished(bool present);

private:
    void conclude(bool present);
    void socketReady();

    PresenceSettings settings_;
    std::function<void(const std::string&)> log_;
    std::unique_ptr<PresenceCheck> check_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer timeout_;
    bool pendingResult_ = false;
    unsigned generation_ = 0;
};

} // namespace ruvo::discovery
