// Saves a picture of Setbench's main window: the start page, the settings page
// once a module's answers have been shown (with "i2c": and the "Read - Write"
// tab after a read of the device at 0x50), the UART terminal after an exchange
// with the module's echoing UART, or the web files page with a list of files.
// Run inside the lab, under a display (scripts/screenshots.sh uses Xvfb).
//   setbench_screenshot OUT.png [IP [settings|i2c|uart|webfiles]]
#include "common/runtimefolder.h"
#include "setbench/dialogs.h"
#include "setbench/i2cpage/i2cpage.h"
#include "setbench/mainwindow.h"
#include "setbench/uart/uartpage.h"
#include "setbench/webfiles/loadfilespage.h"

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
    const QString page = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("settings");
    if (argc < 2 || argc > 4 || (page != "settings" && page != "i2c" && page != "uart" && page != "webfiles")) {
        std::fprintf(stderr, "usage: setbench_screenshot OUT.png [IP [settings|i2c|uart|webfiles]]\n");
        return 2;
    }
    setMessageFunction([](QWidget*, const QString& text, const QString& caption, BoxIcon) {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(text));
    });
    TFormMain window;
    window.show();
    QTemporaryDir dir;
    if (argc >= 3) {
        const QString address = QString::fromLocal8Bit(argv[2]);
        const bool ok = page == "uart" ? showUartExchange(window, address)
            : page == "webfiles"       ? showWebFiles(window, address, dir)
            : page == "i2c"            ? showI2CRead(window, address)
                                       : showSettings(window, address);
        if (!ok)
            return 1;
    }
    QTest::qWait(300); // let the last paint events settle
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
