#pragma once
// The reporter's console: the process's standard error stream.
#include <QString>

namespace ruvo {

// Writes the text (UTF-8) in one write. When standard error is not open the first
// call shows a warning box and console output stays off for the rest of the process.
void writeConsole(const QString& text);

} // namespace ruvo
