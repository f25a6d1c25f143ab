/*
 * Wraps the replaceable restart request in log entries. The first is written before the request,
 * because a restart that succeeds may leave no time for it.
 */
#include "common/logging/systemrestart.h"

#include "common/core/replaceable.h"
#include "common/logging/logfile.h"

namespace ruvo {

namespace {

Replaceable<SystemRestartFunction> restartFunction;

} // namespace

void setSystemRestartFunction(SystemRestartFunction f)
{
    restartFunction.set(std::move(f));
}

bool restartSystem()
{
    const SystemRestartFunction f = restartFunction.get();
    writeLogFile(QStringLiteral("Restart windows"), true);
    // An empty function counts as a refusal.
    if (f && f())
        return true;
    writeLogFile(QStringLiteral("Restart Windows failed"), true);
    return false;
}

} // namespace ruvo
