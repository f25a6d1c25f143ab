/*
 * Runs the log writer against real files and checks them byte for byte: which file an entry lands
 * in, what a new file starts with, and what becomes of an entry when the lock or the disk refuses.
 * Folder, lock path, application name and error-file-only mode are process-wide settings, so the
 * fixture sets them before each of its tests. Where two processes must meet, the helper program
 * runs as a child and is started, released or killed at a chosen moment.
 */
#include "../childprocess.h"
#include "../testsupport.h"

#include "common/logging/logfile.h"
#include "common/logging/logformat.h"
#include "common/logging/loglock.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

using ruvotest::readFile;
using ruvotest::utf8;

namespace {

const std::string kBom = "\xEF\xBB\xBF";

// Builds the opening that the tests expect after the byte order mark. firstLine is the title, and
// both lines close with two line ends, so a blank line comes before the first entry.
std::string header(const std::string& firstLine, const std::string& app)
{
    return firstLine + "\t\t" + app + "\t\tCopyright (c) Varnok. All rights reserved.\r\n\r\n"
        + "Date Hour File Function Line Error description\r\n\r\n";
}

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QStringLiteral("/data");
        ASSERT_TRUE(QDir().mkpath(folder));
        // The lock file lies beside the data folder, not in it, so that a listing of folder shows
        // log files alone.
        lockPath = dir.path() + QStringLiteral("/log.lock");
        ruvo::setLogLockPath(lockPath);
        ruvo::setLogFolder(folder);
        ruvo::setApplicationName(QStringLiteral("Test App"));
        ruvo::setErrorFileOnly(false);
    }
    // The temporary folder is deleted with the fixture after this, so the lock path must not go on
    // pointing into it.
    void TearDown() override { ruvo::setLogLockPath({}); }

    QString errorFile() const { return folder + QStringLiteral("/Error_Test App.log"); }
    QString logFile() const { return folder + QStringLiteral("/Log_Test App.log"); }

    QTemporaryDir dir;
    QString folder;
    QString lockPath;
    ruvotest::BoxRecorder boxRecorder;
};

// One row of the file choice. Name and title are given separately because they follow different
// rules: in error-file-only mode a first information entry goes to the Error_ file, yet the title
// reads Log File.
struct FileCase {
    const char* name;
    bool errorFileOnly;
    bool firstIsError;
    bool secondIsError;
    const char* expectedFile;
    const char* expectedFirstHeaderLine;
};

TEST_F(LogFileTest, FirstWriteCreatesMarkHeaderAndEntrySecondAppendsOnlyItsEntry)
{
    const FileCase cases[] = {
        { "error entries", false, true, true, "Error_Test App.log", "Error Log File" },
        { "information entries", false, false, false, "Log_Test App.log", "Log File" },
        { "errorFileOnly, information first", true, false, true, "Error_Test App.log", "Log File" },
        { "errorFileOnly, error first", true, true, false, "Error_Test App.log", "Error Log File" },
    };
    const QString first = QStringLiteral("12.03.26 10:00:00:007 - 0 -\r\nGröße 5 µs\r\n\r\n");
    const QString second = QStringLiteral("second entry\r\n\r\n");
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each row makes the first write create its file and keeps other rows out of
        // the listing.
        const QString caseFolder = folder + QLatin1Char('/') + QString::fromUtf8(c.name);
        ASSERT_TRUE(QDir().mkpath(caseFolder));
        ruvo::setLogFolder(caseFolder);
        ruvo::setErrorFileOnly(c.errorFileOnly);
        const QString path = caseFolder + QLatin1Char('/') + QString::fromUtf8(c.expectedFile);

        EXPECT_TRUE(ruvo::writeLogFile(first, c.firstIsError));
        const std::string created = kBom + header(c.expectedFirstHeaderLine, "Test App") + utf8(first);
        EXPECT_EQ(readFile(path), created);

        EXPECT_TRUE(ruvo::writeLogFile(second, c.secondIsError));
        // The old bytes must stay as they were. In the last two rows the second entry is of the
        // other kind and still joins the same file, without a second header.
        EXPECT_EQ(readFile(path), created + utf8(second));
        EXPECT_EQ(ruvotest::filesIn(caseFolder), QStringList { QString::fromUtf8(c.expectedFile) });
    }
    EXPECT_TRUE(boxRecorder.boxes.empty());
}

// Whether mark and header are due depends on the file on disk, not on an earlier write by the same
// process.
TEST_F(LogFileTest, DeletedFileIsCreatedAgainWithMarkAndHeader)
{
    ASSERT_TRUE(ruvo::writeLogFile(QStringLiteral("one\r\n\r\n"), true));
    ASSERT_TRUE(QFile::remove(errorFile()));
    EXPECT_TRUE(ruvo::writeLogFile(QStringLiteral("two\r\n\r\n"), true));
    EXPECT_EQ(readFile(errorFile()), kBom + header("Error Log File", "Test App") + "two\r\n\r\n");
}

// Mark and header have different conditions: a file of zero length still gets the mark, but the
// header is left out because the file was already there.
TEST_F(LogFileTest, EmptyExistingFileGetsTheMarkButNoHeader)
{
    QFile empty(errorFile());
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_TRUE(ruvo::writeLogFile(QStringLiteral("entry\r\n\r\n"), true));
    EXPECT_EQ(readFile(errorFile()), kBom + "entry\r\n\r\n");
}

TEST(LogFileNames, FolderAndNameAreJoinedWithASlashAndSideFilesCarryTheirNumber)
{
    EXPECT_EQ(ruvo::logFilePath(QStringLiteral("/a/b"), QStringLiteral("App"), true), QStringLiteral("/a/b/Error_App.log"));
    EXPECT_EQ(ruvo::logFilePath(QStringLiteral("."), QStringLiteral("App"), false), QStringLiteral("./Log_App.log"));
    EXPECT_EQ(ruvo::logFileName(QStringLiteral("App"), true, 1234567), QStringLiteral("Error_App_1234567.log"));
    EXPECT_EQ(ruvo::logFileName(QStringLiteral("App"), false, 9999998), QStringLiteral("Log_App_9999998.log"));
}

TEST_F(LogFileTest, MissingFolderWritesNothingAndCreatesNothing)
{
    const QString missing = dir.path() + QStringLiteral("/missing");
    ruvo::setLogFolder(missing);
    EXPECT_FALSE(ruvo::writeLogFile(QStringLiteral("lost\r\n\r\n"), true));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(boxRecorder.boxes.empty());
}

TEST_F(LogFileTest, LockFileThatIsASymlinkIsRefusedWithAWarningAndRetriedNextTime)
{
    const QString target = dir.path() + QStringLiteral("/elsewhere");
    const QString link = dir.path() + QStringLiteral("/linked.lock");
    // The target does not exist. A writer that followed the link would create it, and the check on
    // target below would show that.
    ASSERT_TRUE(QFile::link(target, link));
    ruvo::setLogLockPath(link);

    EXPECT_FALSE(ruvo::writeLogFile(QStringLiteral("entry\r\n\r\n"), true));
    ASSERT_EQ(boxRecorder.boxes.size(), 1u);
    EXPECT_EQ(boxRecorder.boxes[0].text, QStringLiteral("Unable to Create Mutex for Log File writing"));
    EXPECT_EQ(boxRecorder.boxes[0].caption, QStringLiteral("Test App"));
    EXPECT_EQ(boxRecorder.boxes[0].icon, ruvo::BoxIcon::Warning);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(ruvotest::filesIn(folder).isEmpty());

    // The lock path is not set again: with the link gone the next write succeeds, so the refusal
    // is not remembered. The box count stays at 1.
    ASSERT_TRUE(QFile::remove(link));
    EXPECT_TRUE(ruvo::writeLogFile(QStringLiteral("entry\r\n\r\n"), true));
    EXPECT_EQ(boxRecorder.boxes.size(), 1u);
}

TEST_F(LogFileTest, LockFileOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    QFile foreign(lockPath + QStringLiteral(".foreign"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.close();
    ASSERT_EQ(::chown(QFile::encodeName(foreign.fileName()).constData(), 65534, 65534), 0);
    ruvo::setLogLockPath(foreign.fileName());

    EXPECT_FALSE(ruvo::writeLogFile(QStringLiteral("entry\r\n\r\n"), true));
    ASSERT_EQ(boxRecorder.boxes.size(), 1u);
    EXPECT_EQ(boxRecorder.boxes[0].text, QStringLiteral("Unable to Create Mutex for Log File writing"));
    EXPECT_TRUE(ruvotest::filesIn(folder).isEmpty());
}

struct LockPathCase {
    const char* name;
    std::optional<QString> runtimeDir;
    bool usesRuntimeDir;
};

// Both programs must arrive at the same lock file from the same environment.
TEST(LogLockPath, PerUserFileInTheRuntimeFolderOrElseInTmp)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // Read before the loop changes the variable. The checks in the loop are EXPECT, not ASSERT, so
    // a failed row still reaches the lines that put it back.
    const std::optional<QByteArray> saved
        = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") ? std::optional(qgetenv("XDG_RUNTIME_DIR")) : std::nullopt;
    // /tmp is shared between users, so the name carries the effective user id: user 1000 gets
    // /tmp/ruvo-LOG_FILE-1000.lock. In the runtime folder the name has no number.
    const QString tmpPath = QStringLiteral("/tmp/ruvo-LOG_FILE-%1.lock").arg(::geteuid());
    const LockPathCase cases[] = {
        { "runtime folder", runtime.path(), true },
        { "unset", std::nullopt, false },
        { "empty", QString(), false },
        { "relative", QStringLiteral("run/user"), false },
        { "missing folder", runtime.path() + QStringLiteral("/missing"), false },
    };
    for (const LockPathCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runtimeDir)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*c.runtimeDir));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(ruvo::defaultLogLockPath(),
            c.usesRuntimeDir ? runtime.path() + QStringLiteral("/ruvo-LOG_FILE.lock") : tmpPath);
    }
    if (saved)
        qputenv("XDG_RUNTIME_DIR", *saved);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

std::vector<std::string> helperArgs(std::initializer_list<QString> args)
{
    std::vector<std::string> out { RUVO_LOGWRITER };
    for (const QString& a : args)
        out.push_back(a.toStdString());
    return out;
}

TEST_F(LogFileTest, LockHeldPastTheLimitSendsTheEntryToANumberedSideFile)
{
    auto holder = ruvotest::ChildProcess::start(helperArgs({ QStringLiteral("hold"), lockPath, QStringLiteral("8000") }));
    ASSERT_TRUE(holder);
    // The helper prints this line after it has obtained the lock, so the write below is sure to
    // find it taken.
    ASSERT_EQ(holder->readLine(), "held");

    const QString entry = QStringLiteral("late entry\r\n\r\n");
    // False although the entry is kept in a side file: the entry did not reach the normal log.
    EXPECT_FALSE(ruvo::writeLogFile(entry, true));

    EXPECT_FALSE(QFileInfo::exists(errorFile()));
    const QStringList files = ruvotest::filesIn(folder);
    ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Error_Test App_[1-9][0-9]{6}\\.log$")).match(files[0]).hasMatch())
        << files[0].toStdString();
    EXPECT_EQ(readFile(folder + QLatin1Char('/') + files[0]),
        kBom + header("Error Log File", "Test App") + "Unable to write the log file (Mutex Timeout)\r\n\r\n"
            + "late entry\r\n\r\n");
    EXPECT_TRUE(boxRecorder.boxes.empty());
}

TEST_F(LogFileTest, LockOfAWriterThatDiedDoesNotBlockTheNextOne)
{
    auto holder = ruvotest::ChildProcess::start(helperArgs({ QStringLiteral("hold"), lockPath, QStringLiteral("60000") }));
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->readLine(), "held");
    holder->kill();
    // A killed child has no exit code, which shows here as -1. Waiting also makes sure it is gone
    // before the next write asks for the lock.
    EXPECT_EQ(holder->wait(), -1);

    EXPECT_TRUE(ruvo::writeLogFile(QStringLiteral("after\r\n\r\n"), true));
    EXPECT_EQ(ruvotest::filesIn(folder), QStringList { QStringLiteral("Error_Test App.log") });
}

TEST_F(LogFileTest, TwoProcessesWritingTogetherLoseAndCutNoEntry)
{
    constexpr int kEntries = 1000;
    const QString count = QString::number(kEntries);
    auto a = ruvotest::ChildProcess::start(
        helperArgs({ QStringLiteral("write"), lockPath, folder, QStringLiteral("Test App"), count, QStringLiteral("A") }));
    auto b = ruvotest::ChildProcess::start(
        helperArgs({ QStringLiteral("write"), lockPath, folder, QStringLiteral("Test App"), count, QStringLiteral("B") }));
    ASSERT_TRUE(a && b);
    // Both helpers hold back until their standard input ends. Releasing them together makes them
    // compete for the first entry, the one that creates the file and its header.
    a->release();
    b->release();
    // The helper exits with 0 just when each of its writes returned true, so this also rules out
    // entries lost to a lock timeout.
    EXPECT_EQ(a->wait(), 0);
    EXPECT_EQ(b->wait(), 0);

    EXPECT_EQ(ruvotest::filesIn(folder), QStringList { QStringLiteral("Error_Test App.log") });
    const auto content = readFile(errorFile());
    ASSERT_TRUE(content);
    const std::string opening = kBom + header("Error Log File", "Test App");
    ASSERT_EQ(content->substr(0, opening.size()), opening);

    // The rest must be whole entries only, each tag counting up from 0 without a gap.
    const std::string body(400, 'x');
    std::map<char, int> next { { 'A', 0 }, { 'B', 0 } };
    std::size_t at = opening.size();
    while (at < content->size()) {
        const char tag = (*content)[at + 1];
        ASSERT_TRUE(next.count(tag)) << "unexpected bytes at " << at;
        const std::string n = std::to_string(next[tag]);
        // The next entry of this tag in full. For tag A and number 0 it has 5 + 400 + 5 + 4 = 414
        // bytes: opening, body, closing and two line ends.
        const std::string expected = std::string("<") + tag + " " + n + " " + body + " " + tag + " " + n + ">\r\n\r\n";
        // This has to stop the test: after a cut entry, at would no longer fall on the start of an
        // entry.
        ASSERT_EQ(content->compare(at, expected.size(), expected), 0) << "entry cut or out of order at " << at;
        at += expected.size();
        ++next[tag];
    }
    EXPECT_EQ(next['A'], kEntries);
    EXPECT_EQ(next['B'], kEntries);
}

// Runs in a fresh process, so that no earlier test has configured anything.
TEST(LogFileDefaults, BeforeConfigurationFilesGoToTheCurrentFolderUnderTheDefaultName)
{
    // This style starts the test program again for the child, so the statement below meets the
    // settings of a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The child makes its own temporary folder and leaves through _Exit, which runs no
    // destructors, so it deletes the folder itself. Its exit code carries the verdict, gathered in
    // ok.
    EXPECT_EXIT(
        {
            ruvo::setLogLockPath(dir.path() + QStringLiteral("/log.lock"));
            bool ok = ::chdir(QFile::encodeName(dir.path()).constData()) == 0;
            ok = ruvo::writeLogFile(QStringLiteral("info\r\n\r\n"), false) && ok;
            ok = readFile(QStringLiteral("Log_My VRK Application.log"))
                    == kBom + header("Log File", "My VRK Application") + "info\r\n\r\n"
                && ok;
            QDir(dir.path()).removeRecursively();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

TEST_F(LogFileTest, ALogThatCannotBeWrittenIsSaidOnceAndAWindowProgramSaysItWhenItCan)
{
    // A full disk: the error file is /dev/full, where every write fails with ENOSPC.
    ASSERT_EQ(::symlink("/dev/full", QFile::encodeName(errorFile()).constData()), 0);
    // The helper writes three entries in each mode, and the message must come once. In default
    // mode it goes to standard error; in held mode it is kept until a notice is set before the
    // third entry, and reaches standard output through it.
    const struct {
        const char* mode;
        std::string out;
        std::string err;
    } cases[] = {
        {"default", "", "ruvo_logwriter: The log " + utf8(errorFile()) + " cannot be written (No space left on device): "
            "the job goes on without it.\n"},
        {"held", "told: The log " + utf8(errorFile()) + " cannot be written (No space left on device): the job goes "
            "on without it.\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The quotes keep a path with blanks in one argument. Standard error goes to a file
        // outside the log folder, because popen hands back standard output alone.
        const std::string command = std::string(RUVO_LOGWRITER) + " trouble '" + utf8(lockPath) + "' '"
            + utf8(folder) + "' " + c.mode + " 2>" + utf8(dir.path()) + "/err";
        FILE* child = ::popen(command.c_str(), "r");
        ASSERT_NE(child, nullptr);
        std::string out;
        char buffer[512];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, child))
            out.append(buffer, n);
        EXPECT_EQ(::pclose(child), 0);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(readFile(dir.path() + QStringLiteral("/err")), c.err);
    }
}
