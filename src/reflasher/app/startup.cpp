#include "reflasher/app/startup.h"

#include "common/datafolder.h"
#include "common/programversion.h"
#include "common/reporter.h"
#include "reflasher/app/commandline.h"
#include "reflasher/app/windows.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <filesystem>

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
void writeErrorLine(const QString& line)
{
    QString flat = line;
    flat.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray bytes = (flat + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void configureReporter(int errorOutputs, int infoOutputs, const QString& folder)
{
    configureErrorLog(errorOutputs, folder, kReflasherApplicationName);
    configureReporting(infoOutputs, 255, false, true, kReflasherApplicationName);
}

// No display named and no window platform chosen.
bool withoutDisplay()
{
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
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
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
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
    const QString folder = dataFolder(programDir);
    configureReporter(1, 0, folder);
    targetSettings() = TargetSettings {};

    const CommandLine cl = parseCommandLine(arguments, programDir);
    for (const StartupReport& r : cl.reports) {
        if (r.sourceFile)
            reportMessage(r.sourceFile, r.line, r.function, output::Defaults, kLevelError, ReportAction::None, r.text);
        else
            reportText(r.text);
        writeErrorLine(r.text);
    }
    if (cl.mode == StartMode::Refused)
        return 2;
    targetSettings() = cl.settings;
    configureReporter(cl.errorOutputs, cl.infoOutputs, folder);

    if (cl.settings.batchMode) {
        // Without a display a batch run still works, on Qt's offscreen platform.
        if (withoutDisplay())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(dropQtNotes);
    } else if (withoutDisplay()) {
        // An invisible window nobody could close would wait for ever.
        writeErrorLine(QStringLiteral("No display: the upgrader's window needs one (DISPLAY or WAYLAND_DISPLAY). "
                                      "Batch mode runs without: reflasher -IP ADDRESS -B FILE.bin ..."));
        return 1;
    }
    // Qt sees no user argument: the command line above is the program's own.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QCoreApplication::setApplicationName(QStringLiteral("Varnok"));
    // Nobody can answer a box on the offscreen platform: there the box text goes to standard error.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        setMessageBoxFunction(showBox);

    ReflasherWindows windows;
    windows.main.setRememberedProgram(QStringLiteral("reflasher"));
    if (!windows.main.engineCreated())
        return 1;
    if (cl.settings.batchMode)
        windows.main.setLineEcho(writeErrorLine);
    windows.main.show();
    const int code = app.exec();
    setMessageBoxFunction({});
    return code;
}

} // namespace ruvo::reflasher
