// What every program does on the command line before any real work: --version
// with the tools' version, --help, and a window program without a display ending
// with one line instead of an abort. The built programs are run as they are.
#include "common/programversion.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Outcome {
    // Stays -1 when the program crashed or did not end, which matches none of the codes 0, 1 and 2
    // the tests expect.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program with HOME in a fresh folder and no display.
Outcome run(const QString& program, const QStringList& args, const QString& display = {})
{
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    // An inherited QT_QPA_PLATFORM such as offscreen would let a window program start without a
    // display, and the tests of the missing display would fail.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    // Comes after the removal above, so that the display asked for by the test is the one that
    // remains.
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    Outcome r;
    // False after 30 seconds, and also when the program could not be started; both count as a test
    // failure and leave exitCode at -1.
    if (!p.waitForFinished(30000)) {
        p.kill();
        // Waits for the killed process to be gone before p is destroyed.
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not end";
        return r;
    }
    // QProcess gives a meaningful exitCode() only after a normal exit, so a crash is mapped to -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

struct Program {
    const char* name;
    const char* path;
};

// The name is also handed to programVersionText, so it has to be the one the program prints for
// --version.
const Program kPrograms[] = {
    {"reflasher", RUVO_REFLASHER_BIN},
    {"setbench", RUVO_SETBENCH_BIN},
    {"ruvo-fleet", RUVO_FLEET_BIN},
    {"ruvo-config", RUVO_CONFIG_BIN},
    {"ruvo-image", RUVO_IMAGE_BIN},
    {"ruvo-module", RUVO_MODULE_BIN},
    {"ruvo-sample-images", RUVO_SAMPLE_IMAGES_BIN},
};

TEST(Programs, VersionNamesTheProgramAndTheToolsVersion)
{
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const Outcome r = run(QString::fromLatin1(p.path), {QStringLiteral("--version")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The whole output is compared, so an extra line or a different line end fails too.
        EXPECT_EQ(r.out.toStdString(), ruvo::programVersionText(p.name));
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

TEST(Programs, HelpGoesToStandardOutputWithExitCodeZero)
{
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const Outcome r = run(QString::fromLatin1(p.path), {QStringLiteral("--help")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("--version"))) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

TEST(Programs, WindowProgramsWithoutADisplayEndWithOneLine)
{
    // -style Fusion is an option of Qt itself: setbench must not refuse it as unknown (exit code
    // 2) but get as far as the missing display (exit code 1).
    const struct {
        const char* path;
        QStringList args;
        const char* start;
    } cases[] = {
        {RUVO_SETBENCH_BIN, {}, "setbench: no display"},
        {RUVO_SETBENCH_BIN, {QStringLiteral("-style"), QStringLiteral("Fusion")}, "setbench: no display"},
        {RUVO_REFLASHER_BIN, {}, "reflasher: no display"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.args.join(QLatin1Char(' ')).toStdString());
        const Outcome r = run(QString::fromLatin1(c.path), c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.startsWith(QString::fromLatin1(c.start))) << r.err.toStdString();
        // One newline in all: the message is complete and nothing from Qt follows it.
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST(Programs, AnUnreachableDisplayEndsWithOneLineThatNamesIt)
{
    // A display number nobody serves: Qt cannot connect and would otherwise abort.
    for (const char* path : {RUVO_SETBENCH_BIN, RUVO_REFLASHER_BIN}) {
        SCOPED_TRACE(path);
        const Outcome r = run(QString::fromLatin1(path), {}, QStringLiteral(":97"));
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("cannot open a window"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("DISPLAY :97"))) << r.err.toStdString();
    }
}

TEST(Programs, SetbenchRefusesArgumentsItDoesNotKnow)
{
    // No display is given here either, yet the code is 2 and not 1: the arguments are judged
    // before the display.
    const Outcome r = run(QStringLiteral(RUVO_SETBENCH_BIN), {QStringLiteral("--verbose")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("--verbose"))) << r.err.toStdString();
}

} // namespace
