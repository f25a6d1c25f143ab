/*
 * The signal handler writes one byte per signal into a pipe; a socket notifier reads them on the
 * event loop and emits once for each. The pipe is shared by the whole process, so only one watcher
 * may exist at a time.
 */
#include "common/runcontrol/interruptwatcher.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace ruvo {

namespace {

int pipeFds[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 'S';
    [[maybe_unused]] const auto n = ::write(pipeFds[1], &byte, 1);
}

} // namespace

InterruptWatcher::InterruptWatcher(QObject* parent)
    : QObject(parent)
{
    // Non-blocking, so a full pipe cannot hang the handler.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed over whatever was there, SIG_IGN included.
    ::sigaction(SIGINT, &action, &previousInt_);
    ::sigaction(SIGTERM, &action, &previousTerm_);
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGINT);
    sigaddset(&both, SIGTERM);
    ::pthread_sigmask(SIG_UNBLOCK, &both, nullptr);
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        const auto n = ::read(pipeFds[0], bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i)
            emit interrupted(++count_);
    });
}

InterruptWatcher::~InterruptWatcher()
{
    // The old handlers return before the pipe closes, or a late signal would write to a closed
    // descriptor. No notifier means none were replaced.
    if (notifier_) {
        ::sigaction(SIGINT, &previousInt_, nullptr);
        ::sigaction(SIGTERM, &previousTerm_, nullptr);
    }
    notifier_.reset();
    for (int& fd : pipeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace ruvo
