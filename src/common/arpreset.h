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

// Checks the address and starts the deletion; reports nothing, whatever happens.
void resetArpEntry(const QString& ip);

} // namespace ruvo
