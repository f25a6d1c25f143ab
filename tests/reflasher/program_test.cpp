// The built reflasher program run as a whole: the command-line refusals and the
// image refusals of a batch run, judged by the error log, the exit code and the
// two output streams. Every batch run here names loopback and is refused before
// it would reach any module.
#include "testimages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ruvo;

namespace {

struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
    QString log; // the error log, empty when none was written
    bool dataFolderMade = false;
};

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home_.isValid()); }

    // Runs `program` (the built one unless given) with HOME in a fresh folder and no display.
    RunResult run(const QStringList& args, const QString& program = QStringLiteral(RUVO_REFLASHER_BIN),
        const QString& workingFolder = {})
    {
        QProcess p;
        if (!workingFolder.isEmpty())
            p.setWorkingDirectory(workingFolder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        p.setProcessEnvironment(env);
        p.start(program, args);
        RunResult r;
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "the program did not end";
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        const QString folder = home_.path() + QStringLiteral("/Varnok_Data");
        r.dataFolderMade = QDir(folder).exists();
        QFile log(folder + QStringLiteral("/Error_Varnok - Firmware upgrader.log"));
        if (log.open(QIODevice::ReadOnly))
            r.log = QString::fromUtf8(log.readAll());
        return r;
    }

    QString file(const QString& name, const ByteBuffer& bytes)
    {
        const QString path = home_.path() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }

    QTemporaryDir home_;
};

// The texts appear in this order in `text`.
::testing::AssertionResult inOrder(const QString& text, const QStringList& expected)
{
    qsizetype from = 0;
    for (const QString& e : expected) {
        const qsizetype at = text.indexOf(e, from);
        if (at < 0)
            return ::testing::AssertionFailure() << "missing (in this order): \"" << e.toStdString() << "\" in:\n"
                                                 << text.toStdString();
        from = at + e.size();
    }
    return ::testing::AssertionSuccess();
}

const QString kNotEnough = QStringLiteral("Not enough parameters for batch mode !");

struct RefusedCase {
    const char* name;
    QStringList args;
    QStringList logged; // in this order
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedCommandLine : public ProgramRun, public ::testing::WithParamInterface<RefusedCase> { };

TEST_P(RefusedCommandLine, EndsWithCodeTwoAndTheLoggedReasons)
{
    const RefusedCase& c = GetParam();
    const RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(inOrder(r.log, c.logged));
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    // The reasons also reach a person at the terminal.
    EXPECT_TRUE(inOrder(r.err, {c.logged.constLast().section(QStringLiteral("\r\n"), -1)}));
    EXPECT_FALSE(r.log.contains(QStringLiteral("Batch mode started")));
}

INSTANTIATE_TEST_SUITE_P(Reflasher, RefusedCommandLine,
    ::testing::Values(
        RefusedCase {"IpOutOfRange", {"-IP", "192.168.16.256", "-B", "fw.bin"},
            {"Reflasher 107 wWinMain\r\nInvalid IP address with -IP !"}},
        RefusedCase {"IpAsLastArgument", {"-B", "fw.bin", "-IP"}, {"Invalid IP address with -IP !"}},
        RefusedCase {"IpAlone", {"-IP", "192.168.16.100"},
            {kNotEnough + " -IP must be used with -B and/or -B2 and/or -W !"}},
        RefusedCase {"WebAlone", {"-W", "site.web"},
            {kNotEnough + " -B and/or -B2 and/or -W must be used with -IP !"}},
        RefusedCase {"Bi2WithoutAddress", {"-IP", "10.0.0.5", "-B2", "dev.bi2"},
            {kNotEnough + " -I2CA must be used with -B2 !"}},
        RefusedCase {"AddressWithoutBi2", {"-IP", "10.0.0.5", "-I2CA", "80", "-B", "fw.bin"},
            {kNotEnough + " -I2CA must be used with -B2 !"}},
        RefusedCase {"I2CBelowRange", {"-I2CA", "7"}, {"Invalid I2C address with -I2CA !"}},
        RefusedCase {"I2CAboveRange", {"-I2CA", "120"}, {"Invalid I2C address with -I2CA !"}},
        RefusedCase {"LowerCaseIp", {"-ip", "10.0.0.5", "-B", "fw.bin"},
            {"Bad executable argument\t-ip", "Bad executable argument\t10.0.0.5",
                kNotEnough + " -B and/or -B2 and/or -W must be used with -IP !"}}),
    [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

TEST_F(ProgramRun, HelpPrintsUsageOnStandardOutputAndTouchesNothing)
{
    for (const char* option : {"-h", "--help"}) {
        const RunResult r = run({QString::fromLatin1(option)});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.contains(QStringLiteral("-IP"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Exit codes")));
        EXPECT_FALSE(r.dataFolderMade);
    }
}

// A batch run whose image is refused: the batch is logged, then the image's
// causes, and the program ends with code 2 before any module is contacted.
TEST_F(ProgramRun, RefusedImagesEndTheBatchRunWithCodeTwo)
{
    const QString shortBin = file(QStringLiteral("short.bin"), ByteBuffer(20, 0x41));
    const QString notAnImage = file(QStringLiteral("notes.txt"), ByteBuffer(100, 0x41));
    const struct {
        QStringList args;
        QStringList logged;
    } cases[] = {
        {{"-IP", "127.0.0.1", "-B", "missing.bin"},
            {"Batch mode started on IP 127.0.0.1", "The *.bin file does not exist.", "Bin file not valid."}},
        {{"-B", shortBin, "-IP", "127.0.0.1"},
            {"Batch mode started on IP 127.0.0.1", "This file is not valid !", "Bin file not valid."}},
        // An absolute path is used as given: the file is found, its extension refused.
        {{"-IP", "127.0.0.1", "-W", notAnImage}, {"Wrong file extension.", "Web file not valid."}},
        // The lowest and highest I2C addresses are accepted; the missing image ends the run.
        {{"-IP", "127.0.0.1", "-I2CA", "8", "-B2", "none.bi2"},
            {"Batch mode started on IP 127.0.0.1", "The *.bi2 file does not exist.", "Bi2 file not valid."}},
        {{"-IP", "127.0.0.1", "-I2CA", "119", "-B2", "none.bi2"}, {"Bi2 file not valid."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QFile::remove(home_.path() + QStringLiteral("/Varnok_Data/Error_Varnok - Firmware upgrader.log"));
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(inOrder(r.log, c.logged));
        EXPECT_TRUE(inOrder(r.err, c.logged));
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(r.log.contains(QStringLiteral("Upgrade failed.")));
    }
}

TEST_F(ProgramRun, TheWindowWithoutADisplayEndsWithCodeOne)
{
    const RunResult r = run({"-I2CA", "80"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("reflasher: no display"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Batch mode"))) << r.err.toStdString();
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

// A copy of the program in a folder of its own, and a working folder beside it.
class RelativeImagePaths : public ProgramRun {
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        ASSERT_TRUE(programDir_.isValid() && workDir_.isValid());
        program_ = programDir_.path() + QStringLiteral("/reflasher");
        ASSERT_TRUE(QFile::copy(QStringLiteral(RUVO_REFLASHER_BIN), program_));
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir programDir_;
    QTemporaryDir workDir_;
    QString program_;
};

TEST_F(RelativeImagePaths, AreTakenFromTheCurrentFolderFirst)
{
    // Both folders hold a file of that name; the one in the working folder is the one loaded.
    write(workDir_.path() + QStringLiteral("/fw.txt"), "not an image");
    write(programDir_.path() + QStringLiteral("/fw.txt"), "not an image either");
    const RunResult r = run({"-IP", "127.0.0.1", "-W", "fw.txt"}, program_, workDir_.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(inOrder(r.log, {"Wrong file extension.", "Web file not valid."}));
    write(workDir_.path() + QStringLiteral("/short.bin"), QByteArray(20, 'A'));
    const RunResult found = run({"-IP", "127.0.0.1", "-B", "short.bin"}, program_, workDir_.path());
    EXPECT_EQ(found.exitCode, 2);
    EXPECT_TRUE(inOrder(found.err, {"This file is not valid !", "Bin file not valid."})) << found.err.toStdString();
}

TEST_F(RelativeImagePaths, AreTakenFromTheProgramsFolderWhenTheCurrentFolderHasNone)
{
    write(programDir_.path() + QStringLiteral("/fw.txt"), "not an image");
    const RunResult r = run({"-IP", "127.0.0.1", "-B", "fw.txt"}, program_, workDir_.path());
    EXPECT_EQ(r.exitCode, 2);
    // Found next to the program: its extension is what is refused.
    EXPECT_TRUE(inOrder(r.log, {"Wrong file extension.", "Bin file not valid."}));
}

TEST_F(RelativeImagePaths, ThatNameNoFileAreRefusedNamingEachPathTried)
{
    const RunResult r = run({"-IP", "127.0.0.1", "-W", "site.web"}, program_, workDir_.path());
    EXPECT_EQ(r.exitCode, 2);
    const QString expected = QStringLiteral("The *.web file does not exist. Tried: ") + workDir_.path()
        + QStringLiteral("/site.web, ") + programDir_.path() + QStringLiteral("/site.web");
    EXPECT_TRUE(inOrder(r.err, {expected, "Web file not valid."})) << r.err.toStdString();
    EXPECT_TRUE(inOrder(r.log, {"Batch mode started on IP 127.0.0.1", expected, "Web file not valid."}));
}

TEST_F(ProgramRun, DebugMsgShowsEachErrorWithoutADisplayOnStandardError)
{
    const RunResult r = run({"-DebugMsg", "-IP", "127.0.0.1", "-W", "missing.web"});
    EXPECT_EQ(r.exitCode, 2);
    // Nobody could answer a box here: its text goes to standard error instead.
    EXPECT_TRUE(inOrder(r.err,
        {"[Varnok - Firmware upgrader error]", "The *.web file does not exist.", "[Varnok - Firmware upgrader error]",
            "Web file not valid."}));
    EXPECT_TRUE(inOrder(r.log, {"The *.web file does not exist.", "Web file not valid."}));
}

} // namespace
