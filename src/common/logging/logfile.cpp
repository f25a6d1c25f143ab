/*
 * Appends one entry per call under the log lock and reports the first failed write once.
 * writeLogFile takes a copy of the settings, opens and acquires the lock, picks the main or a side
 * file, lets appendEntry write, then releases the lock. Failures inside appendEntry go to
 * tellLogTrouble, whose shared state decides between the installed notice, a held text and
 * standard error.
 */
#include "common/logging/logfile.h"

#include "common/logging/logformat.h"
#include "common/logging/loglock.h"
#include "common/logging/reporter.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ruvo {

namespace {

// The mutex guards the other fields. told silences later failures; waiting keeps the first text
// while hold is set and no notice is installed.
struct LogTrouble {
    std::mutex mutex;
    LogTroubleNotice notice;
    bool hold = false;
    bool told = false;
    QString waiting;
};

LogTrouble& logTrouble()
{
    static LogTrouble trouble;
    return trouble;
}

void tellLogTrouble(const QString& path, int error)
{
    const QString text = QStringLiteral("The log %1 cannot be written (%2): the job goes on without it.")
                             .arg(path, QString::fromLocal8Bit(std::strerror(error)));
    LogTroubleNotice notice;
    {
        LogTrouble& t = logTrouble();
        std::lock_guard lock(t.mutex);
        // A text in waiting counts as the first trouble, so a second failure neither replaces it
        // nor gets said itself.
        if (t.told || !t.waiting.isEmpty())
            return;
        if (!t.notice && t.hold) {
            t.waiting = text;
            return;
        }
        t.told = true;
        notice = t.notice;
    }
    // Called after the mutex is released, so a notice that itself logs and fails can come back
    // here without a deadlock; told is already set and ends that call.
    if (notice) {
        notice(text);
        return;
    }
    const QByteArray line = (QString::fromLocal8Bit(program_invocation_short_name) + QStringLiteral(": ") + text
        + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// Opens (or creates) the file for appending and writes mark, header, note and
// text in one go. Missing folders are not created.
bool appendEntry(const QString& path, const QString& applicationName, bool isError, const QString& note,
    const QString& text)
{
    const QByteArray nativePath = QFile::encodeName(path);
    // Looked up before open, because O_CREAT would make the file and hide that it was missing.
    struct stat before {};
    const bool existed = ::stat(nativePath.constData(), &before) == 0;

    const int fd = ::open(nativePath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        tellLogTrouble(path, errno);
        return false;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        tellLogTrouble(path, errno);
        ::close(fd);
        return false;
    }

    QByteArray bytes;
    // The mark depends on the size, the header on whether the file existed. A file that was there
    // but empty gets the mark and no header; a new one gets both.
    if (opened.st_size == 0)
        bytes += utf8ByteOrderMark();
    if (!existed)
        bytes += logFileHeader(applicationName, isError).toUtf8();
    bytes += note.toUtf8();
    bytes += text.toUtf8();

    bool written = writeAll(fd, bytes);
    // Kept before close, which may set errno itself. An error from close counts only when the
    // write had succeeded, so the first cause is the one told.
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written)
        tellLogTrouble(path, error);
    return written;
}

} // namespace

void setLogTroubleNotice(LogTroubleNotice notice)
{
    QString waiting;
    {
        LogTrouble& t = logTrouble();
        std::lock_guard lock(t.mutex);
        t.notice = std::move(notice);
        t.hold = false;
        // Past this point there is both a function and a held text. The text is taken out and told
        // is set under the mutex, so it is said once.
        if (!t.notice || t.waiting.isEmpty())
            return;
        waiting = std::exchange(t.waiting, QString());
        t.told = true;
        notice = t.notice;
    }
    notice(waiting);
}

void setLogTroubleNoticeOn(QObject& receiver, LogTroubleNotice show)
{
    QObject* context = &receiver;
    setLogTroubleNotice([context, show = std::move(show)](const QString& text) {
        QMetaObject::invokeMethod(context, [show, text] { show(text); }, Qt::QueuedConnection);
    });
}

void logTroubleAlreadySaid()
{
    LogTrouble& t = logTrouble();
    std::lock_guard lock(t.mutex);
    t.told = true;
}

void holdLogTrouble()
{
    LogTrouble& t = logTrouble();
    std::lock_guard lock(t.mutex);
    t.hold = true;
}

bool writeLogFile(const QString& text, bool isError)
{
    // One copy serves the whole entry, so path and header agree even if another thread changes the
    // settings meanwhile.
    const LogFileSettings settings = logFileSettings();

    if (!openLogLock()) {
        showMessageBox(QStringLiteral("Unable to Create Mutex for Log File writing"), settings.applicationName,
            BoxIcon::Warning);
        return false;
    }

    const LockOutcome outcome = acquireLogLock(kLogLockWait);
    const bool held = outcome == LockOutcome::Obtained || outcome == LockOutcome::Abandoned;

    std::optional<int> sideNumber;
    // Without the lock the entry must not touch the shared file, so it gets a random number in its
    // name. The upper bound of bounded is exclusive, hence the + 1.
    if (outcome != LockOutcome::Obtained)
        sideNumber = QRandomGenerator::global()->bounded(kSideNumberMin, kSideNumberMax + 1);

    // With errorFileOnly an information entry lands in the error file, while isError still decides
    // the header's first line.
    const bool errorFile = isError || settings.errorFileOnly;
    const QString path = logFilePath(settings.logFolder, settings.applicationName, errorFile, sideNumber);
    const bool written = appendEntry(path, settings.applicationName, isError, sideFileNote(outcome), text);

    if (held && !releaseLogLock()) {
        showMessageBox(QStringLiteral("Unable to release Mutex for Log File writing"), settings.applicationName,
            BoxIcon::Warning);
        return false;
    }
    return written && outcome == LockOutcome::Obtained;
}

} // namespace ruvo
