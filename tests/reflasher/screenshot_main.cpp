// Saves pictures of Reflasher's windows for the README: the scan devices
// dialog while it scans and with its list, the I2C device scan dialog, the main
// window after a successful upgrade of all three images, and then with a long
// refusal in its state text. With "dark", under the Fusion style with a dark
// palette, only the main window after the upgrade. Run inside the lab, under a
// display (scripts/screenshots.sh uses Xvfb).
//   reflasher_screenshot OUT_DIR MODULE_IP [dark]
#include "common/logging/reporter.h"
#include "common/start/remembered.h"
#include "common/start/runtimefolder.h"
#include "reflasher/app/targetsettings.h"
#include "reflasher/app/windows.h"
#include "virtualmodule/sample_images.h"
#include "../common/darkpalette.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>

using namespace ruvo;
using namespace ruvo::reflasher;

namespace {

QString writeImage(const QTemporaryDir& dir, const char* name, const ByteBuffer& bytes)
{
    const QString path = dir.path() + QLatin1Char('/') + QString::fromLatin1(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

bool clickRow(QTreeWidget* list, const QString& first, int column)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        if (row->text(column) == first || (column == 0 && row->text(0).startsWith(first))) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
            return true;
        }
    }
    return false;
}

bool save(QWidget& window, const QString& path, int settleMs = 300)
{
    QTest::qWait(settleMs); // let the last paint events settle
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::fprintf(stderr, "wrote %s\n", qPrintable(path));
    return true;
}

void click(TFormMain& main, const char* button) { main.findChild<QPushButton*>(QString::fromLatin1(button))->click(); }

bool waitForIdle(TFormMain& main)
{
    QElapsedTimer timer;
    timer.start();
    while (main.engine()->getState() != kIdleState && timer.elapsed() < 120000)
        QTest::qWait(100);
    return main.engine()->getState() == kIdleState;
}

} // namespace

int main(int argc, char** argv)
{
    ruvo::providePrivateRuntimeFolder();
    QApplication app(argc, argv);
    const bool dark = argc == 4 && QLatin1String(argv[3]) == QLatin1String("dark");
    if (argc < 3 || argc > 4 || (argc == 4 && !dark)) {
        std::fprintf(stderr, "usage: reflasher_screenshot OUT_DIR MODULE_IP [dark]\n");
        return 2;
    }
    if (dark) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(testing::darkPalette());
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString ip = QString::fromLocal8Bit(argv[2]);
    QTemporaryDir files;
    QTemporaryDir logs;
    configureErrorLog(1, logs.path(), kReflasherApplicationName);
    configureReporting(0, 255, false, true, kReflasherApplicationName);

    // The addresses used are remembered in a folder of the run's own, so the
    // address field shows its drop-down of recent ones.
    QTemporaryDir remembered;
    setRememberedFolder(remembered.path());

    ReflasherWindows windows;
    TFormMain& main = windows.main;
    if (!main.engineCreated())
        return 1;
    main.setRememberedProgram(QStringLiteral("reflasher"));
    const QStringList chosen {
        writeImage(files, "ruvo-db-2.11.bin", vmod::sampleFirmware(0x00010002, {2, 5, 2, 11}, {1, 0, 1, 0}, 20000)),
        writeImage(files, "site.web", vmod::sampleWebImage()),
        writeImage(files, "sensor-1.1.bi2", vmod::sampleFirmware(0x00200001, {2, 0, 1, 1}, {1, 0, 1, 0}, 3000)),
        // For hardware 2.0 and later only, with a name too long for its place.
        writeImage(files, "ruvo-db-module-firmware-v2.12-release-hw2.bin",
            vmod::sampleFirmware(0x00010002, {2, 5, 2, 12}, {2, 0, 1, 0}, 20000)),
        writeImage(files, "broken.bi2", ByteBuffer(20, 0x41)),
    };
    int nextFile = 0;
    main.setFileChooser([&](const QString&, const QString&) { return chosen.value(nextFile++); });
    main.setQuestionFunction([](const QString&, const QString&) { return true; });
    main.setEndProcessFunction([](int) { });
    main.show();

    QSignalSpy modulesScanned(&windows.scan, &discovery::TScanUDPForm::scanFinished);
    click(main, "BScan");
    if (!dark) {
        // The scan waits half a second per interface: the dialog is drawn meanwhile.
        if (!save(windows.scan, out + QStringLiteral("/reflasher-scan-scanning.png"), 150) || !windows.scan.scanning()) {
            std::fprintf(stderr, "the scan ended before its picture\n");
            return 1;
        }
    }
    if (!modulesScanned.wait(10000))
        return 1;
    if (!dark && !save(windows.scan, out + QStringLiteral("/reflasher-scan-devices.png")))
        return 1;
    if (!clickRow(windows.scan.findChild<QTreeWidget*>(QStringLiteral("LVDevices")), ip, 1)) {
        std::fprintf(stderr, "no module at %s in the list\n", qPrintable(ip));
        return 1;
    }

    QSignalSpy devicesScanned(&windows.scanI2C, &TFScanI2C::scanFinished);
    click(main, "BScanI2CBus");
    if (!devicesScanned.wait(10000))
        return 1;
    if (!dark && !save(windows.scanI2C, out + QStringLiteral("/reflasher-scan-i2c.png")))
        return 1;
    if (!clickRow(windows.scanI2C.findChild<QTreeWidget*>(QStringLiteral("LVDevices")), QStringLiteral("0x50"), 0))
        return 1;

    for (const char* button : {"BOpenFileBin", "BOpenFileWeb", "BOpenFileBi2"})
        click(main, button);
    click(main, "BStart");
    if (!waitForIdle(main))
        return 1;
    if (dark)
        return save(main, out + QStringLiteral("/reflasher-dark.png")) ? 0 : 1;
    if (!save(main, out + QStringLiteral("/reflasher-after-upgrade.png")))
        return 1;

    // An image for newer hardware: the engine's long refusal wraps in the state
    // text; then a broken *.bi2 is refused when chosen and its group cleared.
    click(main, "BOpenFileBin");
    click(main, "BStart");
    if (!waitForIdle(main))
        return 1;
    click(main, "BOpenFileBi2");
    return save(main, out + QStringLiteral("/reflasher-long-refusal.png")) ? 0 : 1;
}
