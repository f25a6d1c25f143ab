#pragma once
// Appends entries to the application's log or error file (UTF-8, with a byte
// order mark and a header when the write creates the file). Writes of every
// instance of both programs take turns through the per-user log lock; when the
// lock is not had within 5 s the entry goes to a side file with a note instead.
#include "common/logsettings.h"

#include <QString>

namespace ruvo {

// True when `text` was appended to the log or error file and the lock released;
// false when it went to a side file, could not be written, or the lock failed.
bool writeLogFile(const QString& text, bool isError);

} // namespace ruvo
