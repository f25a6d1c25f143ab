/*
 * Prepares the arguments for QApplication and puts one plain line on standard error when no window
 * can be opened. `windowPlatformOrExplain` tests this beforehand, while
 * `explainWindowPlatformFailure` catches the failure inside Qt and so has to be called before the
 * QApplication is made. Its texts sit in file-level variables because a Qt message handler is a
 * plain function without a context of its own.
 */
#include "common/widgets/windowstart.h"

#include "common/start/displaycheck.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace ruvo::widgets {

namespace {

std::string programName;
std::string platformHint;
QtMessageHandler earlierHandler = nullptr;

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to an empty string is reported like a missing one.
    return value && *value ? value : "not set";
}

void writeLine(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        writeLine(programName + ": cannot open a window: no display could be reached (DISPLAY " + variable("DISPLAY")
            + ", WAYLAND_DISPLAY " + variable("WAYLAND_DISPLAY") + "). " + platformHint);
        // Ends here without destructors or exit handlers, since Qt aborts once the handler of a
        // fatal message returns.
        std::_Exit(1);
    }
    if (earlierHandler)
        earlierHandler(type, context, message);
}

} // namespace

QtArguments::QtArguments(const char* program, const std::vector<std::string>& qtOptions)
{
    texts_.emplace_back(program ? program : "");
    texts_.insert(texts_.end(), qtOptions.begin(), qtOptions.end());
    // Pointers are taken only when `texts_` is complete, as growing it could move the strings and
    // leave them dangling.
    for (std::string& t : texts_)
        pointers_.push_back(t.data());
    argc_ = static_cast<int>(texts_.size());
    // The closing null is not counted: a name and two options give an `argc_` of 3 and four
    // pointers.
    pointers_.push_back(nullptr);
}

bool windowPlatformOrExplain(const std::string& program, const std::vector<std::string>& qtOptions,
    const std::string& hint)
{
    if (windowPlatformAvailable(qtOptions))
        return true;
    writeLine(program + ": no display: the window needs one (DISPLAY or WAYLAND_DISPLAY is not set)." + hint);
    return false;
}

void explainWindowPlatformFailure(const std::string& program, const std::string& hint)
{
    programName = program;
    platformHint = hint;
    earlierHandler = qInstallMessageHandler(onQtMessage);
}

} // namespace ruvo::widgets
