#include "setbench/setbenchapp.h"

#include "common/logging/datafolder.h"
#include "common/logging/logfile.h"
#include "common/logging/reporter.h"
#include "common/start/commandline.h"
#include "common/start/programversion.h"
#include "common/start/qtoptions.h"
#include "common/start/runtimefolder.h"
#include "common/widgets/aboutform.h"
#include "common/widgets/accessiblenames.h"
#include "common/widgets/programicon.h"
#include "common/widgets/windowstart.h"
#include "discovery/changeipform/changeipform.h"
#include "discovery/scanform/scanform.h"
#include "setbench/dialogs.h"
#include "setbench/mainwindow.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace ruvo::setbench {

namespace {

constexpr const char* kUsage =
    "Usage: setbench [Qt options]\n"
    "\n"
    "Opens the module configurator's window: settings, A/D and I/O, I2C, the UART\n"
    "terminal and the web files of one Ruvo-TCP module at a time.\n"
    "\n"
    "  -h, --help    this text\n"
    "  --version     the program's version\n"
    "\n"
    "Qt's standard options (-style NAME, -platform NAME, ...) are taken as well.\n"
    "Errors are written to ~/Varnok_Data/Error_Ruvo-TCP CONFIG.log.\n";

} // namespace

int runSetbench(int argc, char** argv)
{
    // Qt's own options (-style, -platform ...) go to Qt with their values; the window takes no other.
    const SplitArguments split = splitQtOptions(std::vector<std::string>(argv + 1, argv + argc));
    const start::TakesValue noValues; // the window has no option with a value of its own
    if (start::asksForVersion(split.own, noValues)) {
        std::fputs(programVersionText("setbench").c_str(), stdout);
        return 0;
    }
    if (start::asksForHelp(split.own, noValues)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!split.own.empty()) {
        std::fputs(start::refusalText("setbench", "unknown argument " + split.own.front(),
                       "setbench --help lists the options.")
                       .c_str(),
            stderr);
        return start::kExitRefused;
    }
    if (!widgets::windowPlatformOrExplain("setbench", split.qt, ""))
        return 1;
    widgets::explainWindowPlatformFailure("setbench", "");
    providePrivateRuntimeFolder();
    widgets::QtArguments qtArguments(argc > 0 ? argv[0] : "setbench", split.qt);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    widgets::installComboBoxNames();
    widgets::presentAs(widgets::Program::Setbench);
    QApplication::setApplicationName(kApplicationName);
    QApplication::setApplicationDisplayName(kApplicationName);

    // Until the window is there to show it, a log that cannot be written waits.
    holdLogTrouble();
    const QString folder = dataFolder(QCoreApplication::applicationDirPath());
    const QString folderProblem = dataFolderProblem(folder);
    if (!folderProblem.isEmpty())
        std::fprintf(stderr, "setbench: %s\n", folderProblem.toLocal8Bit().constData());
    configureErrorLog(output::File, folder, kApplicationName);
    configureReporting(0, 255, false, true, kApplicationName);
    // A report that asks for a message box shows a real one.
    setMessageBoxFunction([](const QString& text, const QString& caption, ruvo::BoxIcon icon) {
        QMessageBox box(icon == ruvo::BoxIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, caption, text);
        box.exec();
    });

    try {
        SetbenchSettings settings;
        settings.rememberedProgram = QStringLiteral("setbench");
        TFormMain mainWindow(settings);
        discovery::TScanUDPForm scanForm(discovery::ScanFormOptions::setbench(), mainWindow.scanner(), &mainWindow);
        widgets::TAboutForm aboutForm(widgets::AboutOptions::setbench(), &mainWindow);
        // A window of its own, centred on the desktop; it keeps its scanner's lists
        // until the program ends, which closing the main window does even while
        // this dialog is open.
        discovery::TFormChangeIPAdd changeIPForm(nullptr);
        changeIPForm.setAttribute(Qt::WA_QuitOnClose, false);
        changeIPForm.setQuestionFunction(askYesNo);
        mainWindow.setScanForm(&scanForm);
        mainWindow.setAboutForm(&aboutForm);
        mainWindow.setChangeIPForm(&changeIPForm);
        if (!folderProblem.isEmpty()) {
            mainWindow.showLogTrouble(folderProblem);
            logTroubleAlreadySaid();
        }
        sayLogTroubleIn(mainWindow);
        mainWindow.show();
        const int code = QApplication::exec();
        setLogTroubleNotice({});
        setMessageBoxFunction({});
        return code;
    } catch (const std::exception& e) {
        setLogTroubleNotice({});
        QMessageBox::critical(nullptr, kApplicationName, QString::fromLocal8Bit(e.what()));
        return 1;
    }
}

} // namespace ruvo::setbench
