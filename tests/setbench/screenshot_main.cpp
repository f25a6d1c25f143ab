// Saves a picture of Setbench's main window: the start page, the settings page
// once a module's answers have been shown (with "i2c": and the "Read - Write"
// tab after a read of the device at 0x50), the UART terminal after an exchange
// with the module's echoing UART, the web files page with a list of files, or
// the settings page connected to a module that does not answer, after the
// module at BEFORE_IP had filled it ("silent"). With "dark", the window is
// drawn in the Fusion style with a dark palette; with "font=N", in the
// desktop's font at N points, as a desktop set to a larger font gives it.
// Run inside the lab, under a display (scripts/screenshots.sh uses Xvfb).
//   setbench_screenshot OUT.png [IP [settings|i2c|uart|webfiles|silent BEFORE_IP] [dark] [font=N]]
#include "common/start/runtimefolder.h"
#include "setbench/dialogs.h"
#include "setbench/i2cpage/i2cpage.h"
#include "setbench/mainwindow.h"
#include "setbench/uart/uartpage.h"
#include "setbench/webfiles/loadfilespage.h"
#include "../common/darkpalette.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace ruvo::setbench;

namespace {

bool fail(const char* what, const TFormMain& window)
{
    std::fprintf(stderr, "%s (%s)\n", what, qPrintable(window.statusText()));
    return false;
}

template <class T = QWidget> T* control(const TFormMain& window, const char* name)
{
    return window.findChild<T*>(QString::fromLatin1(name));
}

bool openOn(TFormMain& window, const QString& address, int entry)
{
    control<QLineEdit>(window, "EIPAdress")->setText(address);
    control<QComboBox>(window, "CBPort")->setCurrentIndex(entry);
    QSignalSpy settled(&window, &TFormMain::connectionSettled);
    window.MenuOpenClick();
    if ((settled.count() == 0 && !settled.wait(5000)) || !window.isConnected())
        return fail("no connection", window);
    return true;
}

bool showSettings(TFormMain& window, const QString& address)
{
    QSignalSpy shown(&window, &TFormMain::answerShown);
    if (!openOn(window, address, MainPort))
        return false;
    // The settings answer, then the answer to the model's follow-up read.
    while (shown.count() < 2)
        if (!shown.wait(5000))
            return fail("no answer", window);
    return true;
}

// The device's name register read through the "Read - Write" tab.
bool showI2CRead(TFormMain& window, const QString& address)
{
    if (!showSettings(window, address))
        return false;
    control<QTabWidget>(window, "I2C_PageControl")->setCurrentIndex(0);
    control<QLineEdit>(window, "EI2CAddr")->setText(QStringLiteral("0x50"));
    control<QLineEdit>(window, "HexaEdit")->setText(QStringLiteral("15"));
    control<QSpinBox>(window, "CSReadNbBytes")->setValue(6);
    window.i2cPage()->HexaBClick();
    const auto* memo = control<QPlainTextEdit>(window, "MI2CRXData");
    if (!QTest::qWaitFor([&] { return !memo->toPlainText().isEmpty(); }, 5000))
        return fail("no I2C answer", window);
    return true;
}

// Two lines typed as text, then bytes typed in hexadecimal, each echoed back.
bool showUartExchange(TFormMain& window, const QString& address)
{
    if (!openOn(window, address, SerialPort))
        return false;
    control<QCheckBox>(window, "CR_CB")->setChecked(true);
    control<QCheckBox>(window, "LF_CB")->setChecked(true);
    window.uartPage()->AsciiBClick();
    control<QLineEdit>(window, "AsciiEdit")->setText(QStringLiteral("OK"));
    window.uartPage()->AsciiBClick();
    control<QCheckBox>(window, "CR_CB")->setChecked(false);
    control<QCheckBox>(window, "LF_CB")->setChecked(false);
    window.uartPage()->HexBClick();
    const auto* table = control<QPlainTextEdit>(window, "BinDecHexRXMemo");
    const int expected = 8 + 4 + 6;
    if (!QTest::qWaitFor([&] { return UartTerminalPage::memoLines(table) >= expected; }, 5000))
        return fail("no echo", window);
    return true;
}

// The page filled by the module at `before`, then a connection to a module that
// does not answer: the fields are empty while its answers are awaited.
bool showSilent(TFormMain& window, const QString& address, const QString& before)
{
    if (!showSettings(window, before))
        return false;
    QSignalSpy settled(&window, &TFormMain::connectionSettled);
    window.MenuCloseClick();
    if (settled.count() == 0 && !settled.wait(3000))
        return fail("no close", window);
    return openOn(window, address, MainPort);
}

// A small web site in a temporary folder, listed on the page.
bool showWebFiles(TFormMain& window, const QString& address, const QTemporaryDir& dir)
{
    const std::pair<const char*, int> files[] = { { "index.html", 1840 }, { "style.css", 612 }, { "logo.gif", 3000 },
        { "setup.html", 2275 }, { "chart.jar", 10480 } };
    QStringList paths;
    for (const auto& [name, size] : files) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(size, 'x')) != size)
            return fail("cannot write the sample files", window);
        paths << f.fileName();
    }
    if (!openOn(window, address, WebFilesPort))
        return false;
    window.loadFilesPage()->setOpenFilesFunction([paths](QWidget*, const QString&, const QString&) { return paths; });
    window.loadFilesPage()->BAddFileClick();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    ruvo::providePrivateRuntimeFolder();
    QApplication app(argc, argv);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    int points = 0;
    if (!args.isEmpty() && args.constLast().startsWith(QLatin1String("font=")))
        points = args.takeLast().mid(5).toInt();
    const bool dark = args.size() > 2 && args.constLast() == QLatin1String("dark");
    if (dark)
        args.removeLast();
    const QString page = args.size() >= 3 ? args[2] : QStringLiteral("settings");
    const bool known = page == "settings" || page == "i2c" || page == "uart" || page == "webfiles"
        || (page == "silent" && args.size() == 4);
    if (args.isEmpty() || args.size() > 4 || !known || (args.size() == 4 && page != "silent") || points < 0
        || points > 72) {
        std::fprintf(stderr,
            "usage: setbench_screenshot OUT.png [IP [settings|i2c|uart|webfiles|silent BEFORE_IP] [dark] [font=N]]\n");
        return 2;
    }
    if (points > 0) {
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    if (dark) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(ruvo::testing::darkPalette());
    }
    setMessageFunction([](QWidget*, const QString& text, const QString& caption, BoxIcon) {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(text));
    });
    TFormMain window;
    window.show();
    QTemporaryDir dir;
    if (args.size() >= 2) {
        const QString address = args[1];
        const bool ok = page == "uart" ? showUartExchange(window, address)
            : page == "webfiles"       ? showWebFiles(window, address, dir)
            : page == "i2c"            ? showI2CRead(window, address)
            : page == "silent"         ? showSilent(window, address, args[3])
                                       : showSettings(window, address);
        if (!ok)
            return 1;
    }
    QTest::qWait(300); // let the last paint events settle
    if (!window.grab().save(args[0])) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[0]));
        return 1;
    }
    return 0;
}
