/*
 * Keeps one process-wide restart function behind a mutex and runs it on request, logging the
 * attempt beforehand and a failure afterwards; with no function set, the restart counts as failed.
 */
#include "common/systemrestart.h"

#include "common/logfile.h"

#include <mutex>

namespace ruvo {

namespace {

std::mutex restartMutex;
SystemRestartFunction restartFunction;

} // namespace

void setSystemRestartFunction(SystemRestartFunction f)
{
    std::lock_guard lock(restartMutex);
    restartFunction = std::move(f);
}

bool restartSystem()
{
    SystemRestartFunction f;
    {
        // Copied out so that the call runs unlocked: the function may itself call
        // setSystemRestartFunction without a deadlock.
        std::lock_guard lock(restartMutex);
        f = restartFunction;
    }
    writeLogFile(QStringLiteral("Restart windows"), true);
    if (f && f())
        return true;
    writeLogFile(QStringLiteral("Restart Windows failed"), true);
    return false;
}

} // namespace ruvo
