/*
 * Turns a report into text and sends it to the chosen outputs. reportMessage copies the settings,
 * drops levels above the threshold, builds the head, then serves file, console and box in that
 * order before it carries out the action. reporterMutex guards the settings, clock and echo, and
 * is released before any of them is used, so callbacks may report again.
 */
#include "common/logging/reporter.h"

#include "common/logging/console.h"
#include "common/logging/logfile.h"
#include "common/logging/systemrestart.h"
#include "common/logging/timehead.h"

#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ruvo {

namespace {

struct ReporterSettings {
    int errorOutputs = output::Console;
    int infoOutputs = output::Console;
    int levelThreshold = 255;
    bool timeHeadOnInfo = false;
};

std::mutex reporterMutex;
ReporterSettings reporterSettings;
ReportClock reportClock;
ErrorEcho errorEcho;

ReporterSettings currentSettings()
{
    std::lock_guard lock(reporterMutex);
    return reporterSettings;
}

QDateTime readClock()
{
    // The function is copied under the mutex and called outside it, so a clock may call the
    // reporter without a deadlock.
    ReportClock clock;
    {
        std::lock_guard lock(reporterMutex);
        clock = reportClock;
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

QString eightBitText(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

void setErrorEcho(ErrorEcho echo)
{
    std::lock_guard lock(reporterMutex);
    errorEcho = std::move(echo);
}

void setReportClock(ReportClock clock)
{
    std::lock_guard lock(reporterMutex);
    reportClock = std::move(clock);
}

void configureReporting(int infoOutputs, int levelThreshold, bool timeHeadOnInfo, bool errorFileOnly,
    const QString& applicationName)
{
    {
        std::lock_guard lock(reporterMutex);
        reporterSettings.infoOutputs = infoOutputs;
        reporterSettings.levelThreshold = levelThreshold;
        reporterSettings.timeHeadOnInfo = timeHeadOnInfo;
    }
    // These setters lock their own mutex, so the two groups of settings change one after the
    // other, not as one step.
    setErrorFileOnly(errorFileOnly);
    setApplicationName(applicationName);
}

void configureErrorLog(int errorOutputs, const QString& logFolder, const QString& applicationName)
{
    {
        std::lock_guard lock(reporterMutex);
        reporterSettings.errorOutputs = errorOutputs;
    }
    setLogFolder(logFolder);
    setApplicationName(applicationName);
}

bool reportMessage(const char* sourceFile, int line, const char* functionName, int outputs, int level,
    ReportAction action, const QString& message)
{
    const ReporterSettings settings = currentSettings();
    // Lower levels matter more: with threshold 0, errors (-1) and information (0) pass and level 1
    // is dropped. A dropped message returns true and skips its action too.
    if (level > settings.levelThreshold)
        return true;
    const bool isError = level == kLevelError;

    QString head;
    if (isError || settings.timeHeadOnInfo)
        head = reportTimeHead(readClock(), QLocale(), eightBitText(sourceFile), line, eightBitText(functionName));

    // Defaults is compared as a whole value, since 255 also contains the three output bits.
    // Outputs of 3 mean file and console, whatever is configured.
    const int flags = outputs != output::Defaults ? outputs : (isError ? settings.errorOutputs : settings.infoOutputs);

    if (flags & output::File) {
        writeLogFile(head + message + QStringLiteral("\r\n\r\n"), isError);
        ErrorEcho echo;
        if (isError) {
            std::lock_guard lock(reporterMutex);
            echo = errorEcho;
        }
        // Stays empty for information entries. It runs even when writeLogFile returned false, so
        // the error is still seen elsewhere.
        if (echo)
            echo(message);
    }
    if (flags & output::Console)
        writeConsole(head + (isError ? QStringLiteral("error:") : QString()) + message + QStringLiteral("\r\n"));
    if (flags & output::MessageBox) {
        const QString application = logFileSettings().applicationName;
        showMessageBox(head + message, isError ? application + QStringLiteral(" error") : application, BoxIcon::None);
    }

    switch (action) {
    case ReportAction::RestartSystem:
        // A refused restart is the one case that returns false; failed outputs do not change the
        // result.
        if (!restartSystem())
            return false;
        break;
    case ReportAction::EndProcess:
        // _Exit does not flush the stdio buffers, so this is done by hand first. Destructors and
        // atexit handlers do not run.
        std::fflush(nullptr);
        std::_Exit(0);
    case ReportAction::None:
    default:
        break;
    }
    return true;
}

// Calls the file writer directly, so threshold and output flags do not apply, and the result tells
// whether the entry reached the regular file.
bool reportOutcome(const char* sourceFile, int line, const char* functionName, const QString& message)
{
    const QString head
        = reportTimeHead(readClock(), QLocale(), eightBitText(sourceFile), line, eightBitText(functionName));
    return writeLogFile(head + message + QStringLiteral("\r\n\r\n"), false);
}

bool reportText(const QString& message, ReportAction action)
{
    return reportMessage("-", 0, "-", output::Defaults, kLevelError, action, message);
}

} // namespace ruvo
