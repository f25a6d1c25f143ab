// main() of the window tests: a QApplication on Qt's offscreen platform, so
// that windows can be created, shown and driven without a display.
#include "common/runcontrol/modulelock.h"
#include "common/start/runtimefolder.h"
#include "common/widgets/accessiblenames.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ruvo::providePrivateRuntimeFolder();
    // Tests run side by side: a module one of them holds must not block another.
    const QTemporaryDir locks;
    ruvo::useLockFolderOfThisProcess(locks.path().toStdString());
    QApplication app(argc, argv);
    ruvo::widgets::installComboBoxNames();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
