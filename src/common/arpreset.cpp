/*
 * Deletes one neighbour entry by starting the system's ip tool. resetArpEntry() turns the address
 * into arguments, stops if it is invalid, and then uses the replaceable launcher or, when none is
 * set, the detached start. The launcher is shared between threads and guarded by a mutex.
 */
#include "common/arpreset.h"

#include "common/iptext.h"

#include <QProcess>
#include <QStandardPaths>

#include <mutex>

namespace ruvo {

namespace {

std::mutex launcherMutex;
ProcessLauncher launcher;

} // namespace

void setProcessLauncher(ProcessLauncher f)
{
    std::lock_guard lock(launcherMutex);
    launcher = std::move(f);
}

bool startDetachedQuietly(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // With all three streams on the null device, the tool neither reads from nor writes to this
    // program's terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

QString neighbourToolPath()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("ip"),
        { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin") });
    // If the search finds nothing, the usual path is still returned, so the start itself fails.
    return found.isEmpty() ? QStringLiteral("/usr/sbin/ip") : found;
}

std::optional<QStringList> neighbourResetArguments(const QString& ip)
{
    const auto fields = parseIpText(ip.toStdString());
    if (!fields)
        return std::nullopt;
    const QString address = QStringLiteral("%1.%2.%3.%4").arg((*fields)[0]).arg((*fields)[1]).arg((*fields)[2]).arg((*fields)[3]);
    return QStringList { QStringLiteral("-4"), QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("to"),
        address };
}

void resetArpEntry(const QString& ip)
{
    const auto arguments = neighbourResetArguments(ip);
    if (!arguments)
        return;
    // Copied under the lock and called outside it, so a launcher may call setProcessLauncher()
    // without a deadlock.
    ProcessLauncher f;
    {
        std::lock_guard lock(launcherMutex);
        f = launcher;
    }
    if (f)
        f(neighbourToolPath(), *arguments);
    else
        startDetachedQuietly(neighbourToolPath(), *arguments);
}

} // namespace ruvo
