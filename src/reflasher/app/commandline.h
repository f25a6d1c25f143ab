#pragma once
// Reflasher's command line: -IP, -I2CA, -B, -B2, -W, -AllowEmptyWeb, -DebugMsg, -NoLogFile.
// Pure: the arguments in, the target settings, the reporter outputs and the
// reports to make out. Nothing is reported or written here.
#include "reflasher/app/targetsettings.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace ruvo::reflasher {

// One report of the start-up, made in this order. `sourceFile` null: reportText.
struct StartupReport {
    const char* sourceFile = nullptr;
    int line = 0;
    const char* function = nullptr;
    QString text;

    bool operator==(const StartupReport&) const = default;
};

enum class StartMode {
    Interactive,
    Batch,
    Refused, // a value or the combination of options was refused; the process ends
};

struct CommandLine {
    StartMode mode = StartMode::Interactive;
    TargetSettings settings;
    int errorOutputs = 1; // log file
    int infoOutputs = 0;  // nothing
    std::vector<StartupReport> reports;
};

// Where a relative image path is looked for: the current folder first, then the
// folder that holds the program. `isFile` answers whether a path names a file.
struct ImageFolders {
    QString current;
    QString program;
    std::function<bool(const QString& path)> isFile;
};

// The folders of this process, looked up on the file system.
ImageFolders processImageFolders(const QString& programDir);

// `arguments` without the program name. For a relative image path that names a
// file in neither folder, the settings keep both candidates (binTried ...), so
// that the loader's refusal names them.
CommandLine parseCommandLine(const QStringList& arguments, const ImageFolders& folders);

// True when -h or --help stands where an option may stand (not as an option's value).
bool wantsHelp(const QStringList& arguments);
// True for the options that take the next argument as their value.
bool optionTakesValue(const QString& option);
// True when --version stands where an option may stand.
bool wantsVersion(const QStringList& arguments);
QString usageText();

} // namespace ruvo::reflasher
