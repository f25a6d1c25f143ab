/*
 * Removes one address from the kernel's neighbour table by starting the ip tool. resetArpEntry
 * checks the address, then the permission, and only then launches, so each refusal has its own
 * result and nothing is started in vain. The launcher and the permission check can be replaced;
 * while they are empty, the real process start and the capability test are used.
 */
#include "common/network/arpreset.h"

#include "common/core/replaceable.h"
#include "common/network/iptext.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>


namespace ruvo {

namespace {

Replaceable<ProcessLauncher> launcher;
Replaceable<PermissionCheck> permissionCheck;

constexpr int kCapNetAdmin = 12;

} // namespace

void setProcessLauncher(ProcessLauncher f)
{
    launcher.set(std::move(f));
}

bool startDetachedQuietly(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The detached child outlives this object, and the null device keeps its output off the
    // program's own streams.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

QString neighbourToolPath()
{
    // Looks in these folders instead of PATH, so the environment does not decide which ip is run.
    // When none has it, the fixed path is still returned and the start then fails.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("ip"),
        { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin") });
    return found.isEmpty() ? QStringLiteral("/usr/sbin/ip") : found;
}

std::optional<QStringList> neighbourResetArguments(const QString& ip)
{
    const auto fields = parseIpText(ip.toStdString());
    if (!fields)
        return std::nullopt;
    // Rebuilt from the parsed numbers, so the argument holds four plain decimal fields and not the
    // caller's spelling.
    const QString address = QStringLiteral("%1.%2.%3.%4").arg((*fields)[0]).arg((*fields)[1]).arg((*fields)[2]).arg((*fields)[3]);
    return QStringList { QStringLiteral("-4"), QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("to"),
        address };
}

bool statusHasCapability(const QString& procStatus, int bit)
{
    for (const QString& line : procStatus.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("CapEff:")))
            continue;
        bool ok = false;
        const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        // The range test comes before the shift, because shifting a 64-bit value by 64 or more is
        // undefined. For bit 12, a mask of 1000 (hexadecimal) gives true and 0800 gives false.
        return ok && bit >= 0 && bit < 64 && ((mask >> bit) & 1U) != 0;
    }
    return false;
}

void setNeighbourPermissionCheck(PermissionCheck check)
{
    permissionCheck.set(std::move(check));
}

bool mayChangeNeighbourTable()
{
    // An installed check replaces the look into /proc completely.
    if (const PermissionCheck check = permissionCheck.get())
        return check();
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    return statusHasCapability(QString::fromLatin1(status.readAll()), kCapNetAdmin);
}

NeighbourResetResult resetArpEntry(const QString& ip)
{
    const auto arguments = neighbourResetArguments(ip);
    if (!arguments)
        return {NeighbourReset::NotAnAddress, {}};
    // The address is the last argument, so the messages show the same form the tool gets.
    const QString address = arguments->constLast();
    if (!mayChangeNeighbourTable())
        return {NeighbourReset::NotPermitted,
            QStringLiteral("The neighbour (ARP) entry of %1 was not removed: changing the neighbour table needs "
                           "the CAP_NET_ADMIN capability, which this program does not have. As root: "
                           "ip neigh flush to %1")
                .arg(address)};
    const ProcessLauncher f = launcher.get();
    const QString tool = neighbourToolPath();
    const bool started = f ? f(tool, *arguments) : startDetachedQuietly(tool, *arguments);
    if (!started)
        return {NeighbourReset::NotStarted,
            QStringLiteral("The neighbour (ARP) entry of %1 was not removed: %2 could not be started.")
                .arg(address, tool)};
    // Says that the tool was launched, not that the entry is gone: nobody waits for its exit code.
    return {NeighbourReset::Started, {}};
}

} // namespace ruvo
