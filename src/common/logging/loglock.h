#pragma once
// The cross-process lock that serialises log writes of every instance of both
// programs of one user: an advisory flock(2) on a per-user lock file, plus an
// in-process mutex so that threads of one process also take turns.
//
// The kernel drops an flock when its holder ends, so a writer that died never
// blocks the next one (there is no "abandoned" state to recover from).
#include "common/logging/logformat.h"

#include <QString>

#include <chrono>

namespace ruvo {

inline constexpr std::chrono::milliseconds kLogLockWait { 5000 };

// $XDG_RUNTIME_DIR/ruvo-LOG_FILE.lock when that folder is usable, otherwise
// /tmp/ruvo-LOG_FILE-<uid>.lock.
QString defaultLogLockPath();

// Use another lock file (empty: the default). The open lock file is closed; the
// next write opens the new one. Lets tests keep away from the user's real lock.
void setLogLockPath(const QString& path);

// Opens the lock file once and keeps it open until the process ends. Refuses a
// symbolic link, anything but a regular file, and a file another user owns.
bool openLogLock();

// Waits up to `wait` for the lock. Obtained means it is held and must be released.
LockOutcome acquireLogLock(std::chrono::milliseconds wait);

// Releases a lock obtained by acquireLogLock; false when the system refused.
bool releaseLogLock();

} // namespace ruvo
