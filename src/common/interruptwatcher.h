#pragma once
// Turns SIGINT and SIGTERM into a Qt signal on the event loop (the handler only
// writes a byte to a pipe). The count says how many interrupts came so far; a
// SIGTERM counts as the second, which ends at once.
#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace ruvo {

class InterruptWatcher : public QObject {
    Q_OBJECT
public:
    explicit InterruptWatcher(QObject* parent = nullptr);
    ~InterruptWatcher() override;
    bool ok() const { return notifier_ != nullptr; }

signals:
    void interrupted(int count);

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    int count_ = 0;
};

} // namespace ruvo
