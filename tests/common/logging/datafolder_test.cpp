/*
 * Checks where the data folder is placed for a given HOME and how a folder that cannot be used is
 * reported. Tests that depend on HOME change it through a scoped override, because the variable
 * belongs to the whole process. The folders are real temporary ones, so creation and refusal are
 * seen on disk.
 */
#include "common/logging/datafolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Sets HOME for one test and puts the old value back.
class HomeOverride {
public:
    // The old value is read in the initialiser list, before apply changes the variable. nullopt
    // records that HOME was not set, so the destructor removes it again.
    explicit HomeOverride(std::optional<QByteArray> value)
        : saved_(qEnvironmentVariableIsSet("HOME") ? std::optional(qgetenv("HOME")) : std::nullopt)
    {
        apply(value);
    }
    ~HomeOverride() { apply(saved_); }
    HomeOverride(const HomeOverride&) = delete;
    HomeOverride& operator=(const HomeOverride&) = delete;

private:
    static void apply(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv("HOME", *value);
        else
            qunsetenv("HOME");
    }
    std::optional<QByteArray> saved_;
};

TEST(DataFolder, IsCreatedUnderTheHomeFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    HomeOverride override(QFile::encodeName(home.path()));
    const QString expected = home.path() + QStringLiteral("/Varnok_Data");
    EXPECT_EQ(ruvo::dataFolder(QStringLiteral("/opt/program")), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    // A second start finds it in place.
    EXPECT_EQ(ruvo::dataFolder(QStringLiteral("/opt/program")), expected);
}

TEST(DataFolder, FallsBackToTheProgramFolderWithoutAHome)
{
    for (const std::optional<QByteArray>& home : { std::optional<QByteArray>(), std::optional(QByteArray("")) }) {
        HomeOverride override(home);
        EXPECT_EQ(ruvo::dataFolder(QStringLiteral("/opt/program")), QStringLiteral("/opt/program"));
    }
}

TEST(DataFolder, AFolderThatCannotTakeTheLogsIsNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(ruvo::dataFolderProblem(dir.path()).isEmpty());
    // The parent folder is absent too, and the message must still name the whole path asked for.
    const QString missing = dir.path() + QStringLiteral("/none/Varnok_Data");
    EXPECT_TRUE(ruvo::dataFolderProblem(missing).contains(missing));
    QFile file(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(ruvo::dataFolderProblem(file.fileName()).contains(QStringLiteral("not a folder")));
}

} // namespace
