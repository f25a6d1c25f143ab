// Saves pictures of Reflasher's windows for the README: the scan devices
// dialog, the I2C device scan dialog and the main window after a successful
// upgrade of all three images. Run inside the lab, under a display
// (scripts/screenshots.sh uses Xvfb).
//   reflasher_screenshot OUT_DIR MODULE_IP
#include "common/runtimefolder.h"
#include "common/reporter.h"
#include "reflasher/app/targetsettings.h"
#include "reflasher/app/windows.h"
#include "virtualmodule/sample_images.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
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

bool save(QWidget& window, const QString& path)
{
    QTest::qWait(300); // let the last paint events settle
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::fprintf(stderr, "wrote %s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    ruvo::providePrivateRuntimeFolder();
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: reflasher_screenshot OUT_DIR MODULE_IP\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString ip = QString::fromLocal8Bit(argv[2]);
    QTemporaryDir files;
    QTemporaryDir logs;
    configureErrorLog(1, logs.path(), kReflasherApplicationName);
    configureReporting(0, 255, false, true, kReflasherApplicationName);

    ReflasherWindows windows;
    TFormMain& main = windows.main;
    if (!main.engineCreated())
        return 1;
    const QStringList chosen {
        writeImage(files, "ruvo-db-2.11.bin", vmod::sampleFirmware(0x00010002, {2, 5, 2, 11}, {1, 0, 1, 0}, 20000)),
        writeImage(files, "site.web", vmod::sampleWebImage()),
        writeImage(files, "sensor-1.1.bi2", vmod::sampleFirmware(0x00200001, {2, 0, 1, 1}, {1, 0, 1, 0}, 3000)),
    };
    int nextFile = 0;
    main.setFileChooser([&](const QString&, const QString&) { return chosen.value(nextFile++); });
    main.setQuestionFunction([](const QString&, const QString&) { return true; });
    main.setEndProcessFunction([](int) { });
    main.show();

    QSignalSpy modulesScanned(&windows.scan, &discovery::TScanUDPForm::scanFinished);
    main.findChild<QPushButton*>(QStringLiteral("BScan"))->click();
    if (!modulesScanned.wait(10000))
        return 1;
    if (!save(windows.scan, out + QStringLiteral("/reflasher-scan-devices.png")))
        return 1;
    if (!clickRow(windows.scan.findChild<QTreeWidget*>(QStringLiteral("LVDevices")), ip, 1)) {
        std::fprintf(stderr, "no module at %s in the list\n", qPrintable(ip));
        return 1;
    }

    QSignalSpy devicesScanned(&windows.scanI2C, &TFScanI2C::scanFinished);
    main.findChild<QPushButton*>(QStringLiteral("BScanI2CBus"))->click();
    if (!devicesScanned.wait(10000))
        return 1;
    if (!save(windows.scanI2C, out + QStringLiteral("/reflasher-scan-i2c.png")))
        return 1;
    if (!clickRow(windows.scanI2C.findChild<QTreeWidget*>(QStringLiteral("LVDevices")), QStringLiteral("0x50"), 0))
        return 1;

    for (const char* button : {"BOpenFileBin", "BOpenFileWeb", "BOpenFileBi2"})
        main.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    main.findChild<QPushButton*>(QStringLiteral("BStart"))->click();
    QElapsedTimer timer;
    timer.start();
    while (main.engine()->getState() != kIdleState && timer.elapsed() < 120000)
        QTest::qWait(100);
    return save(main, out + QStringLiteral("/reflasher-after-upgrade.png")) ? 0 : 1;
}
