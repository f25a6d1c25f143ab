#pragma once
// The start of a window program before and around its QApplication: Qt's own
// options handed to Qt, and a clear line instead of an abort when no window can
// be shown.
#include <string>
#include <vector>

namespace ruvo::widgets {

// argc and argv for QApplication: the program's name, then Qt's options. Both
// must outlive the application, which keeps references to them.
class QtArguments {
public:
    QtArguments(const char* programName, const std::vector<std::string>& qtOptions);
    int& argc() { return argc_; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
    int argc_ = 0;
};

// When no display is named and no platform chosen, writes one line to standard
// error ("<program>: no display: ... <hint>") and returns false.
bool windowPlatformOrExplain(const std::string& program, const std::vector<std::string>& qtOptions,
    const std::string& hint);

// Qt ends a program that cannot reach its display with an abort and a note about
// reinstalling; this writes one line that names the display instead and ends
// with code 1. Other messages go on as before.
void explainWindowPlatformFailure(const std::string& program, const std::string& hint);

} // namespace ruvo::widgets
