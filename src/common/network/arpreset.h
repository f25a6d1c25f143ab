#pragma once
// Removing one address from the computer's neighbour (ARP) table, for a module
// that changed its address or whose address another module took over.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ruvo {

// Starts a program with an argument vector (no shell) and does not wait for it.
using ProcessLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;
void setProcessLauncher(ProcessLauncher launcher); // empty: the detached start below

// The default launcher: a detached process whose output is discarded.
bool startDetachedQuietly(const QString& program, const QStringList& arguments);

// The system's "ip" tool, looked up in the system folders only (never via PATH).
QString neighbourToolPath();

// The arguments that delete one IPv4 neighbour entry, or nothing for a text that is
// not a dotted-decimal address. The address is passed in plain decimal form, so a
// field such as "010" cannot be read as an octal number by the tool.
std::optional<QStringList> neighbourResetArguments(const QString& ip);

// True when the effective capability set in a /proc/PID/status text holds `bit`
// (its "CapEff:" line, a hexadecimal mask).
bool statusHasCapability(const QString& procStatus, int bit);

// Whether this process may change the neighbour table (CAP_NET_ADMIN). Tests
// replace the answer; empty: read from /proc/self/status.
using PermissionCheck = std::function<bool()>;
void setNeighbourPermissionCheck(PermissionCheck check);
bool mayChangeNeighbourTable();

enum class NeighbourReset {
    Started,      // the deletion runs on its own; its outcome is not awaited
    NotAnAddress, // nothing to do for a text that is not an address ("0": no module chosen)
    NotPermitted, // this process lacks CAP_NET_ADMIN: nothing was started
    NotStarted,   // the tool could not be started
};

struct NeighbourResetResult {
    NeighbourReset outcome = NeighbourReset::NotAnAddress;
    QString reason; // for NotPermitted and NotStarted: why, in words for the user
};

// Checks the address and the right to change the table, then starts the deletion.
NeighbourResetResult resetArpEntry(const QString& ip);

} // namespace ruvo
