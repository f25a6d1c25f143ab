// What every program does on the command line before any real work: --version
// with the tools' version, --help, a window program without a display ending
// with one line instead of an abort, and the report of a run that changes
// modules. The built programs are run as they are.
#include "common/start/programversion.h"
#include "../../virtualmodule/moduleprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the built programs as child processes and checks their exit code, both output streams and
// the files they leave. Each start goes through run, which gives the child an empty HOME and no
// display unless one is named, and returns an Outcome. The first tests send the same question to
// every entry of kPrograms; the later ones use tables of command lines with the expected ending.
// Tests that need files make them in a temporary folder, which is also the working folder where
// relative names matter. In these tests exit code 2 stands for a refused command line or input,
// and 1 for a run that found no display or no module.
struct Outcome {
    // -1 stays when the program did not end by itself, and no test expects it, so such a run
    // cannot pass.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program with HOME in a fresh folder and no display; in `folder` when given.
Outcome run(const QString& program, const QStringList& args, const QString& display = {}, const QString& folder = {})
{
    // Lives until run returns, so it outlasts the child. Settings saved by one run are gone before
    // the next.
    QTemporaryDir home;
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    // Each of these could change how Qt looks for a display: QT_QPA_PLATFORM=offscreen, for
    // example, would let a window program start without one and hang until the time limit.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    // Has to come after the removal above, which would otherwise drop the display again.
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    Outcome r;
    // Also false when the program could not be started at all, for example because the path is
    // wrong; that is reported as "did not end" too.
    if (!p.waitForFinished(30000)) {
        p.kill();
        // Waits for the killed child to be gone before p is destroyed.
        p.waitForFinished();
        // Records a failure without leaving the function, which an ASSERT could not do here
        // because run returns a value. The caller goes on with exit code -1 and whatever it
        // expects fails as well.
        ADD_FAILURE() << program.toStdString() << " did not end";
        return r;
    }
    // After a crash exitCode() has no meaning. An abort becomes -1 and so cannot be mistaken for
    // an orderly ending with 1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The name is both the label in a failure and the name expected in the version text, so it must be
// the one the program itself prints.
struct Program {
    const char* name;
    const char* path;
};

// The paths are string macros that come from the build. A program added here is covered by the
// version and the help test at once.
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
        // No display is given, so the window programs too must answer before they need one.
        const Outcome r = run(QString::fromLatin1(p.path), {QStringLiteral("--version")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Compared as a whole, so an extra line or a missing newline fails as well.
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
        // The help texts differ from program to program; the one thing asked of each is that it
        // mentions --version.
        EXPECT_TRUE(r.out.contains(QStringLiteral("--version"))) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

TEST(Programs, WindowProgramsWithoutADisplayEndWithOneLine)
{
    // "-style Fusion" is a valid Qt option with its value. It must pass the check of the arguments
    // and get as far as the missing display; a refusal would end with 2 instead of 1.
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
        // One newline means one finished line: messages of Qt's own beside it would raise the
        // count.
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST(Programs, AnUnreachableDisplayEndsWithOneLineThatNamesIt)
{
    // A display number nobody serves: Qt cannot connect and would otherwise abort.
    for (const char* path : {RUVO_SETBENCH_BIN, RUVO_REFLASHER_BIN}) {
        SCOPED_TRACE(path);
        // With DISPLAY set the plain "no display" check does not apply, so the failure comes up
        // when the connection is tried. An abort there would show as -1, not 1.
        const Outcome r = run(QString::fromLatin1(path), {}, QStringLiteral(":97"));
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("cannot open a window"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("DISPLAY :97"))) << r.err.toStdString();
    }
}

TEST(Programs, SetbenchRefusesArgumentsItDoesNotKnow)
{
    const Outcome r = run(QStringLiteral(RUVO_SETBENCH_BIN), {QStringLiteral("--verbose")});
    // There is no display either, so 2 instead of 1 shows that the arguments are judged first.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("--verbose"))) << r.err.toStdString();
}

// An existing file is emptied first. The file is closed on return, so a program started afterwards
// reads all of it. A failed ASSERT leaves just this function and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a check for its contents fails with a plain
// message.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An option's value is the next argument whatever it looks like: "--version" or
// "--help" there is a file or a name, never a question for the program.
TEST(Programs, AnOptionsValueIsNeverTakenForVersionOrHelp)
{
    QTemporaryDir dir;
    const QString versionLine = QStringLiteral("(Ruvo-TCP tools)");

    // ruvo-module --name --version: a module of that name; ruvo-config get ADDRESS -o --version: its settings
    // in the file "--version".
    int offset = 0;
    std::string why;
    // The module must be running before get asks it and stay alive until get has ended, so it is
    // held for the whole test. The offset found for its ports is handed to get as --port-offset.
    const auto module = ruvo::vmod::test::startOnFreePorts(offset, {"--name", "--version"}, &why);
    ASSERT_TRUE(module) << why;
    const Outcome get = run(QStringLiteral(RUVO_CONFIG_BIN),
        {QStringLiteral("get"), QStringLiteral("127.0.0.1"), QStringLiteral("--port-offset"), QString::number(offset),
            QStringLiteral("-o"), QStringLiteral("--version")},
        {}, dir.path());
    EXPECT_EQ(get.exitCode, 0) << (get.out + get.err).toStdString();
    // Exit code 0 is not enough, since printing the version ends with 0 too. So the output is
    // searched for the version line.
    EXPECT_FALSE(get.out.contains(versionLine)) << get.out.toStdString();
    // Proves both halves at once: the module took "--version" as its name, and get wrote the
    // settings into a file called "--version".
    EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("--version"))).contains(R"("name": "--version")"))
        << readFile(dir.filePath(QStringLiteral("--version"))).toStdString();

    // ruvo-image pack DIR -o --help and -o --version: the image is written under that name.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("site")));
    writeFile(dir.filePath(QStringLiteral("site/index.html")), "<html></html>");
    for (const QString& name : {QStringLiteral("--help"), QStringLiteral("--version")}) {
        // The file "--version" is still there from the get above. Without removing it the check
        // below would pass even if pack had written nothing.
        QFile::remove(dir.filePath(name));
        const Outcome pack = run(QStringLiteral(RUVO_IMAGE_BIN),
            {QStringLiteral("pack"), QStringLiteral("site"), QStringLiteral("-o"), name}, {}, dir.path());
        EXPECT_EQ(pack.exitCode, 0) << (pack.out + pack.err).toStdString();
        EXPECT_TRUE(pack.out.isEmpty()) << pack.out.toStdString();
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString();
    }

    // The others refuse what the rest of the line lacks, instead of printing their version.
    const struct {
        const char* path;
        QStringList args;
        int exitCode;
        const char* says;
    } cases[] = {
        {RUVO_FLEET_BIN, {QStringLiteral("--bin"), QStringLiteral("--version")}, 2, "no target"},
        {RUVO_FLEET_BIN, {QStringLiteral("--scan"), QStringLiteral("--name"), QStringLiteral("--help")}, 2,
            "no image"},
        {RUVO_CONFIG_BIN, {QStringLiteral("apply"), QStringLiteral("--per-module"), QStringLiteral("--version")}, 2,
            "apply needs a settings file"},
        {RUVO_MODULE_BIN, {QStringLiteral("--name"), QStringLiteral("--help"), QStringLiteral("--count"),
            QStringLiteral("0")}, 2, "--count: not a count"},
        {RUVO_REFLASHER_BIN, {QStringLiteral("-B"), QStringLiteral("--version")}, 2, "must be used with -IP"},
        {RUVO_SETBENCH_BIN, {QStringLiteral("-style"), QStringLiteral("--version")}, 1, "setbench: no display"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.args.join(QLatin1Char(' ')).toStdString());
        const Outcome r = run(QString::fromLatin1(c.path), c.args, {}, dir.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << (r.out + r.err).toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says))) << r.err.toStdString();
    }
}

// A missing file or broken JSON gives an empty object, whose "run" reads as an empty string and
// fails the comparison.
QJsonObject reportAt(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// The report of ruvo-fleet and ruvo-config apply never describes an earlier
// run: a refused command line or input, a report path that cannot be written
// and a run that finds no module each leave a report of their own (or stop
// before anything is sent). Nothing reaches a network.
TEST(Programs, EveryEndingOfARunThatChangesModulesReplacesTheReportOfAnEarlierOne)
{
    QTemporaryDir dir;
    const auto at = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    // The later cases need module.bin from these sample images, so a failure here ends the test.
    ASSERT_EQ(run(QStringLiteral(RUVO_SAMPLE_IMAGES_BIN), {dir.path()}).exitCode, 0);
    // A list with nothing but a remark is readable and names no target. The run therefore
    // completes with "no module found" and has nobody to send to.
    writeFile(at("empty.txt"), "# no module here\n");
    writeFile(at("not-a-web-image.web"), "hello");
    // Differs from bad.json just in the timeout: 60 is accepted, 10 is refused as out of range.
    writeFile(at("good.json"), R"({"settings": {"tcpTimeout": 60}})");
    writeFile(at("bad.json"), R"({"settings": {"tcpTimeout": 10}})");
    const QString fleet = QStringLiteral(RUVO_FLEET_BIN);
    const QString config = QStringLiteral(RUVO_CONFIG_BIN);
    const QString report = at("r.json");

    const struct {
        const char* what;
        QString program;
        QStringList args; // --report r.json follows
        // Expected twice, as the exit code of the process and as the number in its report.
        int exitCode;
        const char* run;
        const char* reason; // how the report's reason begins
    } cases[] = {
        {"fleet: an unknown option", fleet, {QStringLiteral("--bin"), at("module.bin"), QStringLiteral("--bogus")}, 2,
            "refused", "unknown option --bogus"},
        {"fleet: a file that is not a web image", fleet, {QStringLiteral("--web"), at("not-a-web-image.web"),
            QStringLiteral("127.0.0.1")}, 2, "refused", "The *.web file"},
        {"fleet: a target list that cannot be read", fleet, {QStringLiteral("--bin"), at("module.bin"),
            QStringLiteral("--targets"), at("missing.txt")}, 2, "refused", "the target list"},
        {"fleet: no module", fleet, {QStringLiteral("--bin"), at("module.bin"), QStringLiteral("--targets"),
            at("empty.txt")}, 1, "completed", "no module found"},
        {"apply: an unknown option", config, {QStringLiteral("apply"), at("good.json"), QStringLiteral("--bogus")}, 2,
            "refused", "unknown option --bogus for apply"},
        {"apply: a value out of range", config, {QStringLiteral("apply"), at("bad.json"), QStringLiteral("127.0.0.1")},
            2, "refused", "settings.tcpTimeout: 10 is out of range"},
        {"apply: no module", config, {QStringLiteral("apply"), at("good.json"), QStringLiteral("--targets"),
            at("empty.txt")}, 1, "completed", "no module found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, because the run before replaced it. It differs from every
        // expected report in the exit code, 0 against 1 or 2, and in its one changed module.
        // "completed" alone would not do, since the runs without a module say that too.
        writeFile(report, R"({"exitCode": 0, "run": "completed", "modules": [{"outcome": "changed"}]})");
        // The report option comes last, behind the fault: with "--bogus --report r.json" the
        // program must still find the path of the report although it refuses an option before it.
        const Outcome r = run(c.program, c.args + QStringList {QStringLiteral("--report"), report});
        EXPECT_EQ(r.exitCode, c.exitCode) << (r.out + r.err).toStdString();
        const QJsonObject json = reportAt(report);
        EXPECT_EQ(json["run"].toString().toStdString(), c.run) << (r.out + r.err).toStdString();
        EXPECT_TRUE(json["reason"].toString().contains(QString::fromLatin1(c.reason)))
            << json["reason"].toString().toStdString();
        // A missing number reads as 0, which no case expects.
        EXPECT_EQ(json["exitCode"].toInt(), c.exitCode);
        EXPECT_TRUE(json["modules"].toArray().isEmpty());
    }

    // A report that would replace an input, or cannot be written, is found before any module is touched.
    for (const QStringList& args : {QStringList {fleet, QStringLiteral("--bin"), at("module.bin"),
                                        QStringLiteral("127.0.0.1"), QStringLiteral("--report"), at("module.bin")},
             QStringList {config, QStringLiteral("apply"), at("good.json"), QStringLiteral("127.0.0.1"),
                 QStringLiteral("--report"), at("good.json")}}) {
        // The first entry of each list is the program, the rest are its arguments.
        const Outcome r = run(args.front(), args.mid(1));
        EXPECT_EQ(r.exitCode, 2) << (r.out + r.err).toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("would replace the input file"))) << r.err.toStdString();
    }
    // The refused run named module.bin as its report; info accepts it just if it still holds an
    // image.
    EXPECT_EQ(run(QStringLiteral(RUVO_IMAGE_BIN), {QStringLiteral("info"), at("module.bin")}).exitCode, 0)
        << "the image is still an image";
    QFile settings(at("good.json"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // Compared byte for byte, because a report written over it would be valid JSON as well.
    EXPECT_EQ(settings.readAll(), R"({"settings": {"tcpTimeout": 60}})");

    // A report that cannot be written is found before any module is touched.
    const QString nowhere = at("missing-folder/r.json");
    for (const QStringList& args : {QStringList {fleet, QStringLiteral("--bin"), at("module.bin"),
                                        QStringLiteral("127.0.0.1")},
             QStringList {config, QStringLiteral("apply"), at("good.json"), QStringLiteral("127.0.0.1")}}) {
        const Outcome r = run(args.front(), args.mid(1) + QStringList {QStringLiteral("--report"), nowhere});
        EXPECT_EQ(r.exitCode, 2) << (r.out + r.err).toStdString();
        // The message must give the full path, so that the user sees which folder is missing.
        EXPECT_TRUE(r.err.contains(QStringLiteral("the report ") + nowhere + QStringLiteral(" cannot be written")))
            << (r.out + r.err).toStdString();
    }
}

} // namespace
