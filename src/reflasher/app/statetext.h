#pragma once
// How messages become lines of the main window's state text: a message may end
// in the line break a module sent with it, or hold several lines.
#include <QString>
#include <QStringList>

namespace ruvo::reflasher {

// The lines a message adds: split at its line breaks (CR LF, LF or CR), each
// without blanks at its end; empty lines are left out.
QStringList stateLinesOf(const QString& message);

// The same message as one line, its lines joined by a space.
QString oneStateLine(const QString& message);

} // namespace ruvo::reflasher
