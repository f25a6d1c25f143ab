// Setbench's window and a log that cannot be written: said in the status bar
// for as long as the window is open.
#include "common/logging/logfile.h"
#include "common/logging/reporter.h"
#include "windowdriver.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A full disk under the error log: said in the status bar, found before the
// window could show it (as at start-up), beside the panel of the step texts.
TEST(SetbenchWindow, ALogThatCannotBeWrittenStaysSaidInTheStatusBar)
{
    QTemporaryDir logDir;
    const QString log = logDir.path() + QStringLiteral("/Error_Ruvo-TCP CONFIG.log");
    ASSERT_EQ(::symlink("/dev/full", QFile::encodeName(log).constData()), 0);
    ruvo::configureErrorLog(ruvo::output::File, logDir.path(), QStringLiteral("Ruvo-TCP CONFIG"));
    ruvo::holdLogTrouble();
    ruvo::reportText(QStringLiteral("first"));
    ruvo::setbench::testing::WindowDriver d;
    EXPECT_TRUE(d.window->logTroubleText().isEmpty());
    ruvo::setbench::sayLogTroubleIn(*d.window);
    ruvo::reportText(QStringLiteral("second"));
    QCoreApplication::processEvents();
    const QString said = QStringLiteral("The log %1 cannot be written (No space left on device): the job goes on without it.")
                             .arg(log);
    EXPECT_EQ(d.window->logTroubleText(), said);
    EXPECT_TRUE(d.get("LogPanel")->isVisible());
    // However narrow the window, what the panel shows ends with the reason.
    EXPECT_TRUE(d.get<QLabel>("LogPanel")->text().endsWith(
        QStringLiteral("cannot be written (No space left on device): the job goes on without it.")))
        << d.get<QLabel>("LogPanel")->text().toStdString();
    // The step texts have a panel of their own.
    EXPECT_EQ(d.window->statusText(), QString());
    ruvo::setLogTroubleNotice({});
    ruvo::configureErrorLog(ruvo::output::Console, {}, {});
}

} // namespace
