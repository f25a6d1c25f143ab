#pragma once
// Appends entries to the application's log or error file (UTF-8, with a byte
// order mark and a header when the write creates the file). Writes of every
// instance of both programs take turns through the per-user log lock; when the
// lock is not had within 5 s the entry goes to a side file with a note instead.
#include "common/logging/logsettings.h"

#include <QObject>
#include <QString>

#include <functional>

namespace ruvo {

// True when `text` was appended to the log or error file and the lock released;
// false when it went to a side file, could not be written, or the lock failed.
bool writeLogFile(const QString& text, bool isError);

// The first entry that cannot be written to the log or error file (a full
// disk, a read-only folder) is said once per process, through this function,
// from the thread that wrote it; the job goes on without its log. Until a
// program sets one it is said on standard error; a window program holds it
// (holdLogTrouble) until its window can show it, and setting the function
// then says a trouble that came meanwhile.
using LogTroubleNotice = std::function<void(const QString& text)>;
void setLogTroubleNotice(LogTroubleNotice notice);
// The notice for a window: `show` runs on `receiver`'s thread, queued, and
// never once `receiver` is gone.
void setLogTroubleNoticeOn(QObject& receiver, LogTroubleNotice show);
void holdLogTrouble();
// The program has said already that its log folder cannot be used.
void logTroubleAlreadySaid();

} // namespace ruvo
