/*
 * Builds names, header and notes as plain strings from the arguments alone, so these functions
 * need no lock. logFilePath relies on logFileName for the last part of the path.
 */
#include "common/logging/logformat.h"

namespace ruvo {

QString logFileName(const QString& applicationName, bool errorFile, std::optional<int> sideNumber)
{
    // For application App, an error with side number 1234567 gives Error_App_1234567.log; an
    // information entry without a number gives Log_App.log.
    QString name = (errorFile ? QStringLiteral("Error_") : QStringLiteral("Log_")) + applicationName;
    if (sideNumber)
        name += QLatin1Char('_') + QString::number(*sideNumber);
    return name + QStringLiteral(".log");
}

QString logFilePath(const QString& folder, const QString& applicationName, bool errorFile,
    std::optional<int> sideNumber)
{
    return folder + QLatin1Char('/') + logFileName(applicationName, errorFile, sideNumber);
}

QString logFileHeader(const QString& applicationName, bool isError)
{
    return (isError ? QStringLiteral("Error Log File\t\t") : QStringLiteral("Log File\t\t")) + applicationName
        + QStringLiteral("\t\t") + QLatin1String(kLogCopyright) + QStringLiteral("\r\n\r\n")
        + QStringLiteral("Date Hour File Function Line Error description\r\n\r\n");
}

QString sideFileNote(LockOutcome outcome)
{
    switch (outcome) {
    case LockOutcome::Obtained:
        return {};
    case LockOutcome::Timeout:
        return QStringLiteral("Unable to write the log file (Mutex Timeout)\r\n\r\n");
    case LockOutcome::Abandoned:
        return QStringLiteral("Unable to write the log file (Mutex Abandoned)\r\n\r\n");
    // Leaves the switch for the last return, which also serves a value outside the enum.
    case LockOutcome::Failed:
        break;
    }
    return QStringLiteral("Unable to write the log file (Mutex Unknown error)\r\n\r\n");
}

} // namespace ruvo
