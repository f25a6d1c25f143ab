#include "reflasher/app/startup.h"

#include "common/logging/datafolder.h"
#include "common/logging/logfile.h"
#include "common/logging/reporter.h"
#include "common/runcontrol/interruptwatcher.h"
#include "common/start/displaycheck.h"
#include "common/start/programversion.h"
#include "common/start/qtoptions.h"
#include "common/start/runtimefolder.h"
#include "common/widgets/accessiblenames.h"
#include "common/widgets/programicon.h"
#include "common/widgets/windowstart.h"
#include "reflasher/app/commandline.h"
#include "reflasher/app/windows.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ruvo::reflasher {

namespace {

QString programFolder(const char* argv0)
{
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return QFileInfo(QString::fromStdString(self.string())).absolutePath();
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}

// One line on standard error, so that a person at a terminal sees what happens.
// A reason that comes twice in a row (logged, then shown as a state line) is written once.
void writeErrorLine(const QString& line)
{
    QString flat = line;
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    static std::mutex mutex;
    static QString last;
    std::lock_guard lock(mutex);
    if (flat == last)
        return;
    last = flat;
    const QByteArray bytes = (flat + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void configureReporter(int errorOutputs, int infoOutputs, const QString& folder)
{
    configureErrorLog(errorOutputs, folder, kReflasherApplicationName);
    configureReporting(infoOutputs, 255, false, true, kReflasherApplicationName);
}

// A batch run's standard error carries its own lines only, not the window layer's notes.
void dropQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        writeErrorLine(message);
}

void showBox(const QString& text, const QString& caption, BoxIcon icon)
{
    QMessageBox box(icon == BoxIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, caption, text,
        QMessageBox::Ok);
    box.exec();
}

} // namespace

int runReflasher(int argc, char** argv)
{
    // Qt's own options (-style, -platform ...) go to Qt; the rest is the upgrader's.
    const SplitArguments split = splitQtOptions(std::vector<std::string>(argv + 1, argv + argc),
        [](const std::string& arg) { return optionTakesValue(QString::fromLocal8Bit(arg.c_str()).trimmed()); });
    QStringList arguments;
    for (const std::string& arg : split.own)
        arguments << QString::fromLocal8Bit(arg.c_str());
    if (wantsVersion(arguments)) {
        std::fputs(programVersionText("reflasher").c_str(), stdout);
        return 0;
    }
    if (wantsHelp(arguments)) {
        const QByteArray usage = usageText().toUtf8();
        std::fwrite(usage.constData(), 1, static_cast<size_t>(usage.size()), stdout);
        return 0;
    }

    const QString programDir = programFolder(argc > 0 ? argv[0] : "");
    // Until the window is there to show it, a log that cannot be written waits.
    holdLogTrouble();
    const QString folder = dataFolder(programDir);
    const QString folderProblem = dataFolderProblem(folder);
    if (!folderProblem.isEmpty())
        writeErrorLine(QStringLiteral("reflasher: ") + folderProblem);
    configureReporter(1, 0, folder);
    targetSettings() = TargetSettings {};

    const CommandLine cl = parseCommandLine(arguments, processImageFolders(programDir));
    for (const StartupReport& r : cl.reports) {
        if (r.sourceFile)
            reportMessage(r.sourceFile, r.line, r.function, output::Defaults, kLevelError, ReportAction::None, r.text);
        else
            reportText(r.text);
        writeErrorLine(r.text);
    }
    if (cl.settings.batchMode || cl.mode == StartMode::Refused) {
        // A script reads standard error: a log that cannot be written is said there, once.
        if (!folderProblem.isEmpty())
            logTroubleAlreadySaid();
        setLogTroubleNotice([](const QString& text) { writeErrorLine(QStringLiteral("reflasher: ") + text); });
    }
    if (cl.mode == StartMode::Refused)
        return 2;
    targetSettings() = cl.settings;
    configureReporter(cl.errorOutputs, cl.infoOutputs, folder);

    const std::string batchHint = " Batch mode runs without one: reflasher -IP ADDRESS -B FILE.bin ...";
    if (cl.settings.batchMode) {
        // Without a display a batch run still works, on Qt's offscreen platform.
        if (!windowPlatformAvailable(split.qt))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(dropQtNotes);
        // Every reason that goes to the log also reaches the script that runs the batch,
        // and so does a log that cannot be written, once.
        setErrorEcho(writeErrorLine);
    } else if (!widgets::windowPlatformOrExplain("reflasher", split.qt, batchHint)) {
        // An invisible window nobody could close would wait for ever.
        return 1;
    } else {
        widgets::explainWindowPlatformFailure("reflasher", batchHint);
    }
    providePrivateRuntimeFolder();
    widgets::QtArguments qtArguments(argc > 0 ? argv[0] : "reflasher", split.qt);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    widgets::installComboBoxNames();
    widgets::presentAs(widgets::Program::Reflasher);
    QCoreApplication::setApplicationName(QStringLiteral("Varnok"));
    // Nobody can answer a box on the offscreen platform: there the box text goes to standard error.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        setMessageBoxFunction(showBox);

    ReflasherWindows windows;
    windows.main.setRememberedProgram(QStringLiteral("reflasher"));
    if (!windows.main.engineCreated())
        return 1;
    // Ctrl-C or SIGTERM during a batch run: one line names the step that was cut.
    std::optional<InterruptWatcher> interrupts;
    if (cl.settings.batchMode) {
        windows.main.setLineEcho(writeErrorLine);
        interrupts.emplace();
        QObject::connect(&*interrupts, &InterruptWatcher::interrupted, &windows.main,
            [&windows] { windows.main.interruptBatch(); });
    }
    if (!cl.settings.batchMode)
        sayLogTroubleIn(windows.main);
    windows.main.show();
    const int code = app.exec();
    setLogTroubleNotice({});
    setMessageBoxFunction({});
    return code;
}

} // namespace ruvo::reflasher
