/*
 * Brings SIGINT and SIGTERM into the Qt event loop: the handler writes a byte to a pipe, and a
 * notifier reads it and emits the running count. The pipe is global, so only one watcher may exist
 * at a time.
 */
#include "common/interruptwatcher.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ruvo {

namespace {

int pipeFds[2] = {-1, -1};

void onSignal(int signal)
{
    const char byte = signal == SIGTERM ? 'T' : 'I';
    // write() may be called in a signal handler; the non-blocking pipe drops the byte when full
    // instead of hanging.
    [[maybe_unused]] const auto n = ::write(pipeFds[1], &byte, 1);
}

} // namespace

InterruptWatcher::InterruptWatcher(QObject* parent)
    : QObject(parent)
{
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        const auto n = ::read(pipeFds[0], bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) {
            // SIGTERM counts as at least the second interrupt: 0 becomes 2, 2 becomes 3.
            count_ = bytes[i] == 'T' ? std::max(count_ + 1, 2) : count_ + 1;
            emit interrupted(count_);
        }
    });
}

InterruptWatcher::~InterruptWatcher()
{
    // Handlers go first, so none writes to a closed pipe.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    notifier_.reset();
    for (int& fd : pipeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace ruvo
