/*
 * Writes text to standard error with one mutex around the check and the write, so texts from
 * several threads do not mix. The stream is probed until it is found open or switched off for
 * good.
 */
#include "common/logging/console.h"

#include "common/logging/logsettings.h"
#include "common/logging/reporter.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace ruvo {

namespace {

std::mutex consoleMutex;
bool consoleChecked = false;
bool consoleAllowed = true;

} // namespace

void writeConsole(const QString& text)
{
    std::unique_lock lock(consoleMutex);
    if (!consoleAllowed)
        return;
    if (!consoleChecked) {
        if (::fcntl(STDERR_FILENO, F_GETFL) < 0) {
            // Saved at once, since later calls may overwrite errno.
            const int error = errno;
            consoleAllowed = false;
            // The box is shown without the mutex: a box function that reports again may reenter
            // writeConsole, which now returns at once because consoleAllowed is already false.
            lock.unlock();
            showMessageBox(QStringLiteral("Unable to open output console (error 0x%1)")
                               .arg(QString::number(error, 16).toUpper(), 4, QLatin1Char('0')),
                logFileSettings().applicationName, BoxIcon::Warning);
            return;
        }
        consoleChecked = true;
    }
    const QByteArray bytes = text.toUtf8();
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // write may take part of the bytes, so the loop goes on from the first unsent one.
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        left -= n;
    }
}

} // namespace ruvo
