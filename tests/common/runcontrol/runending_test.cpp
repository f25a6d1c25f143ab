// The end of a run that changes modules: its report written whole or not at
// all, and the signals taken also when they were ignored or blocked at start.
#include "common/runcontrol/runending.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>

using namespace ruvo;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ReportFile, ReplacesTheOldReportWholeAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.json"));
    ASSERT_TRUE(writeFileAtomically(path.toStdString(), "{\"exitCode\": 0}").empty());
    EXPECT_EQ(contentOf(path), "{\"exitCode\": 0}");
    ASSERT_TRUE(writeFileAtomically(path.toStdString(), "{\"exitCode\": 1}").empty());
    EXPECT_EQ(contentOf(path), "{\"exitCode\": 1}");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("r.json")});
}

TEST(ReportFile, APathThatCannotBeWrittenSaysWhyAndLeavesWhatWasThere)
{
    QTemporaryDir dir;
    const std::string missing = dir.filePath(QStringLiteral("no-such-folder/r.json")).toStdString();
    EXPECT_FALSE(writeFileAtomically(missing, "{}").empty());
    const std::string line = RunEnding::writeReportTo(missing, "{}");
    EXPECT_EQ(line.rfind("the report " + missing + " cannot be written: ", 0), 0u) << line;

    // A folder where the report should go stays a folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("r.json")));
    EXPECT_FALSE(writeFileAtomically(dir.filePath(QStringLiteral("r.json")).toStdString(), "{}").empty());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("r.json"))).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList {});

    EXPECT_EQ(RunEnding::writeReportTo({}, "{}"), "") << "no report asked for: nothing to say";
}

TEST(ReportFile, NeverReplacesAnInputOfTheRun)
{
    QTemporaryDir dir;
    const std::string image = dir.filePath(QStringLiteral("fw.bin")).toStdString();
    ASSERT_TRUE(writeFileAtomically(image, "image").empty());
    const std::string sameFile = dir.filePath(QStringLiteral("./fw.bin")).toStdString();
    EXPECT_EQ(RunEnding(sameFile).overwritesInput({"", image}),
        "--report " + sameFile + " would replace the input file " + image);
    EXPECT_EQ(RunEnding(dir.filePath(QStringLiteral("r.json")).toStdString()).overwritesInput({image}), "")
        << "a report that does not exist yet replaces nothing";
    EXPECT_EQ(RunEnding({}).overwritesInput({image}), "");
}

// The counts the run was told, in order, after the signals `raise`d.
std::vector<int> countsAfter(RunEnding& ending, const std::vector<int>& raised)
{
    std::vector<int> counts;
    QObject context;
    QObject::connect(&ending, &RunEnding::interrupted, &context, [&counts](int count) { counts.push_back(count); });
    for (int s : raised)
        std::raise(s);
    QElapsedTimer clock;
    clock.start();
    while (counts.size() < raised.size() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return counts;
}

TEST(RunSignals, IgnoredOrBlockedAtStartTheyStillCountAndSigtermIsNoStrongerThanSigint)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    // A background job starts with SIGINT ignored; SIGTERM is blocked here as well.
    std::signal(SIGINT, SIG_IGN);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    {
        RunEnding ending({});
        EXPECT_EQ(countsAfter(ending, {SIGTERM}), (std::vector<int> {1})) << "the first signal, whichever";
        EXPECT_EQ(countsAfter(ending, {SIGINT}), (std::vector<int> {2}));
        EXPECT_EQ(ending.interrupts(), 2);
    }
    // What was there before comes back: SIGINT is ignored again.
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

} // namespace
