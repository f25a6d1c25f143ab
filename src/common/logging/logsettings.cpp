/*
 * Keeps one settings object behind one mutex. Readers get a copy of the whole, so they hold no
 * reference to data a setter may change.
 */
#include "common/logging/logsettings.h"

#include <mutex>

namespace ruvo {

namespace {

// Built on first use, so it also works when called during static initialisation.
std::mutex& settingsMutex()
{
    static std::mutex m;
    return m;
}

LogFileSettings& settings()
{
    static LogFileSettings s;
    return s;
}

} // namespace

LogFileSettings logFileSettings()
{
    std::lock_guard lock(settingsMutex());
    return settings();
}

void setLogFolder(const QString& folder)
{
    std::lock_guard lock(settingsMutex());
    settings().logFolder = folder;
}

void setApplicationName(const QString& name)
{
    std::lock_guard lock(settingsMutex());
    settings().applicationName = name;
}

void setErrorFileOnly(bool errorFileOnly)
{
    std::lock_guard lock(settingsMutex());
    settings().errorFileOnly = errorFileOnly;
}

} // namespace ruvo
