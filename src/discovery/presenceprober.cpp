#include "presenceprober.h"

#include "common/logging/reporter.h"

#include <arpa/inet.h>

namespace ruvo::discovery {

PresenceProber::PresenceProber(QObject* parent)
    : QObject(parent)
    , log_([](const std::string& text) {
        reportMessage("ScanVarnokModule", __LINE__, "PresenceProber::probe", output::File, kLevelError,
            ReportAction::None, QString::fromStdString(text));
    })
{
    timeout_.setSingleShot(true);
    timeout_.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    connect(&timeout_, &QTimer::timeout, this, [this] {
        if (check_)
            check_->timedOut();
        conclude(false);
    });
}

PresenceProber::~PresenceProber() = default;

void PresenceProber::probe(const std::string& ip)
{
    cancel();
    in_addr destination {};
    std::optional<bool> known;
    if (::inet_pton(AF_INET, ip.c_str(), &destination) != 1) {
        known = false;
    } else {
        check_ = std::make_unique<PresenceCheck>(PresenceCheck::begin(destination, settings_));
        if (check_->opened() && firstUseOfPresenceMethod(check_->method()) && log_)
            log_("Presence check: " + presenceMethodText(check_->method(), settings_));
        known = check_->verdict();
    }
    if (known) {
        // Decided at once (a refused send, a connection made on loopback): still
        // reported on a later turn, so the caller never sees it inside this call.
        pendingResult_ = true;
        const unsigned generation = generation_;
        const bool present = *known;
        QMetaObject::invokeMethod(this, [this, generation, present] {
            if (generation == generation_)
                conclude(present);
        }, Qt::QueuedConnection);
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(check_->fd(),
        check_->waitsForWrite() ? QSocketNotifier::Write : QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { socketReady(); });
    timeout_.start(check_->timeoutMs());
}

void PresenceProber::socketReady()
{
    if (!check_)
        return;
    if (const auto verdict = check_->onReady())
        conclude(*verdict);
}

void PresenceProber::cancel()
{
    ++generation_;
    pendingResult_ = false;
    timeout_.stop();
    // The notifier stops watching before its socket closes; it may be inside its
    // own signal, so it is deleted on the next turn.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    check_.reset();
}

void PresenceProber::conclude(bool present)
{
    cancel();
    emit finished(present);
}

} // namespace ruvo::discovery
