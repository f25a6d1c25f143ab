#pragma once
// Turns SIGINT and SIGTERM into a Qt signal on the event loop (the handler only
// writes a byte to a pipe). Both count alike: the count says how many came so
// far. A signal that was ignored or blocked when the program started is taken
// too (a background job starts with SIGINT ignored); the dispositions found at
// start come back when the watcher goes.
#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <memory>

namespace ruvo {

class InterruptWatcher : public QObject {
    Q_OBJECT
public:
    explicit InterruptWatcher(QObject* parent = nullptr);
    ~InterruptWatcher() override;
    bool ok() const { return notifier_ != nullptr; }
    int count() const { return count_; }

signals:
    void interrupted(int count);

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    int count_ = 0;
};

} // namespace ruvo
