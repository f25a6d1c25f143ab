#include "common/logging/loglock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ruvo {

namespace {

// How often a waiting writer looks again; short against the 5 s limit, so a
// writer that keeps re-taking the lock still leaves the others many chances.
constexpr std::chrono::milliseconds kPollInterval { 2 };

struct LockState {
    std::mutex guard; // protects fd and path
    std::timed_mutex inProcess;
    int fd = -1;
    QString pathOverride;
};

LockState& state()
{
    static LockState s;
    return s;
}

} // namespace

QString defaultLogLockPath()
{
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QDir::isAbsolutePath(runtimeDir) && QFileInfo(runtimeDir).isDir())
        return runtimeDir + QStringLiteral("/ruvo-LOG_FILE.lock");
    return QStringLiteral("/tmp/ruvo-LOG_FILE-%1.lock").arg(::geteuid());
}

void setLogLockPath(const QString& path)
{
    LockState& s = state();
    std::lock_guard holder(s.inProcess); // never swap the file under a writer
    std::lock_guard lock(s.guard);
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
    s.pathOverride = path;
}

bool openLogLock()
{
    LockState& s = state();
    std::lock_guard lock(s.guard);
    if (s.fd >= 0)
        return true;
    const QString path = s.pathOverride.isEmpty() ? defaultLogLockPath() : s.pathOverride;
    int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Stay clear of the standard streams: a process started with standard error
    // closed would otherwise send its console output into the lock file.
    if (fd <= STDERR_FILENO) {
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(fd);
        if (moved < 0)
            return false;
        fd = moved;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return false;
    }
    s.fd = fd;
    return true;
}

LockOutcome acquireLogLock(std::chrono::milliseconds wait)
{
    LockState& s = state();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    if (!s.inProcess.try_lock_until(deadline))
        return LockOutcome::Timeout;
    int fd;
    {
        std::lock_guard lock(s.guard);
        fd = s.fd;
    }
    if (fd < 0) {
        s.inProcess.unlock();
        return LockOutcome::Failed;
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return LockOutcome::Obtained;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            s.inProcess.unlock();
            return LockOutcome::Failed;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            s.inProcess.unlock();
            return LockOutcome::Timeout;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

bool releaseLogLock()
{
    LockState& s = state();
    int fd;
    {
        std::lock_guard lock(s.guard);
        fd = s.fd;
    }
    const bool released = fd >= 0 && ::flock(fd, LOCK_UN) == 0;
    s.inProcess.unlock();
    return released;
}

} // namespace ruvo
