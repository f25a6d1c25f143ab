#pragma once
// Process-wide settings of the log-file writer: where the files go, which
// application name they carry, and whether information entries share the error
// file. Every write reads the current values; the reporter's configuration sets them.
#include <QString>

namespace ruvo {

struct LogFileSettings {
    QString logFolder = QStringLiteral(".");
    QString applicationName = QStringLiteral("My VRK Application");
    bool errorFileOnly = false;
};

LogFileSettings logFileSettings();
void setLogFolder(const QString& folder);
void setApplicationName(const QString& name);
void setErrorFileOnly(bool errorFileOnly);

} // namespace ruvo
