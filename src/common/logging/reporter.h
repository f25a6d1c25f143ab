#pragma once
// The central reporter: every failure and trace message of both programs passes
// through reportMessage, which sends it to the log/error file, the console
// (standard error) and a message box, as the output flags say.
#include <QDateTime>
#include <QString>

#include <functional>

namespace ruvo {

namespace output {
constexpr int File = 1;
constexpr int Console = 2;
constexpr int MessageBox = 4;
constexpr int Defaults = 255;
} // namespace output

constexpr int kLevelError = -1;
constexpr int kLevelInfo = 0;

enum class ReportAction { None = 0, RestartSystem = 1, EndProcess = 2 };

bool reportMessage(const char* sourceFile, int line, const char* functionName, int outputs, int level,
    ReportAction action, const QString& message);

// A run's outcome as an entry of the log file with its time head, whatever the
// outputs of information messages: a job that reads only the log tells a
// success from a run that never ended.
bool reportOutcome(const char* sourceFile, int line, const char* functionName, const QString& message);

// Reflasher's form: an error without source position ("-", 0, "-"), default outputs.
bool reportText(const QString& message, ReportAction action = ReportAction::None);

void configureReporting(int infoOutputs, int levelThreshold, bool timeHeadOnInfo, bool errorFileOnly,
    const QString& applicationName);
void configureErrorLog(int errorOutputs, const QString& logFolder, const QString& applicationName);

// Message boxes go through a replaceable function: windows install one that shows a
// real dialog, tests install one that records. Icon is one of the values below.
enum class BoxIcon { None, Warning };
using MessageBoxFunction = std::function<void(const QString& text, const QString& caption, BoxIcon icon)>;
void setMessageBoxFunction(MessageBoxFunction f); // empty: write the box to standard error
void showMessageBox(const QString& text, const QString& caption, BoxIcon icon);

// Every error entry that goes to the log or error file is also given here,
// without its time head (a batch run writes them on standard error); empty:
// nowhere else.
using ErrorEcho = std::function<void(const QString& message)>;
void setErrorEcho(ErrorEcho echo);

// The clock of the time head; empty: the local current time. Lets tests fix the reading.
using ReportClock = std::function<QDateTime()>;
void setReportClock(ReportClock clock);

} // namespace ruvo
