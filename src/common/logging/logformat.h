#pragma once
// Layout of the log and error files: names, the header that opens a new file and
// the notes that explain why an entry went to a side file. Pure text, no I/O.
#include <QByteArray>
#include <QString>

#include <optional>

namespace ruvo {

inline constexpr char kLogCopyright[] = "Copyright (c) Varnok. All rights reserved.";

// The first bytes of every file the writer creates.
inline const QByteArray& utf8ByteOrderMark()
{
    static const QByteArray bom("\xEF\xBB\xBF", 3);
    return bom;
}

// "Log_<app>.log" or "Error_<app>.log"; with a side number "Error_<app>_1234567.log".
QString logFileName(const QString& applicationName, bool errorFile, std::optional<int> sideNumber = std::nullopt);

// folder + "/" + name; the separator is always inserted, as callers give folders without one.
QString logFilePath(const QString& folder, const QString& applicationName, bool errorFile,
    std::optional<int> sideNumber = std::nullopt);

// The header written when the write creates the file. The first line follows the
// entry ("Error Log File" for an error), not the file it lands in.
QString logFileHeader(const QString& applicationName, bool isError);

enum class LockOutcome { Obtained, Timeout, Abandoned, Failed };

// The note that precedes an entry in a side file; empty when the lock was obtained.
QString sideFileNote(LockOutcome outcome);

// Side-file numbers are drawn from 1000000..9999998, so they always have seven digits.
inline constexpr int kSideNumberMin = 1000000;
inline constexpr int kSideNumberMax = 9999998;

} // namespace ruvo
