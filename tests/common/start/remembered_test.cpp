// What a program remembers between runs: values by key, and folders that fall
// back when they are gone. Each test writes into a folder of its own.
#include "common/start/remembered.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ruvo;

TEST(Remembered, ValuesLastFromOneProgramRunToTheNext)
{
    QTemporaryDir config;
    setRememberedFolder(config.path());
    EXPECT_EQ(Remembered("tool").text("address", "192.168.16.100"), "192.168.16.100"); // nothing yet
    EXPECT_EQ(Remembered("tool").number("port", 2), 2);
    Remembered("tool").set("address", "10.16.0.7");
    Remembered("tool").set("port", 0);
    EXPECT_EQ(Remembered("tool").text("address"), "10.16.0.7");
    EXPECT_EQ(Remembered("tool").number("port", 2), 0);
    EXPECT_EQ(Remembered("other").text("address", "-"), "-"); // each program keeps its own
    EXPECT_TRUE(QDir(config.path()).exists("Ruvo-TCP tools/tool.conf"));
}

TEST(Remembered, FolderOfTheLastFileFallsBackWhenGone)
{
    QTemporaryDir config;
    QTemporaryDir images;
    setRememberedFolder(config.path());
    Remembered r("tool");
    EXPECT_EQ(r.folder("folders/bin", "/fallback"), "/fallback");
    r.rememberFolderOf("folders/bin", images.filePath("fw.bin"));
    EXPECT_EQ(r.folder("folders/bin", "/fallback"), images.path());
    r.rememberFolderOf("folders/bin", QString()); // a cancelled choice changes nothing
    EXPECT_EQ(r.folder("folders/bin", "/fallback"), images.path());
    const QString gone = images.path();
    images.remove();
    EXPECT_EQ(r.folder("folders/bin", "/fallback"), "/fallback") << gone.toStdString();
}

TEST(Remembered, RecentEntriesComeNewestFirstWithoutRepeats)
{
    struct Case {
        QStringList before;
        QString entry;
        QStringList after;
    };
    const Case cases[] = {
        { {}, "10.16.0.7", { "10.16.0.7" } },
        { { "a", "b", "c" }, "c", { "c", "a", "b" } }, // used again: moves to the front
        { { "a", "b" }, "", { "a", "b" } }, // nothing typed changes nothing
        { { "1", "2", "3" }, "4", { "4", "1", "2" } }, // the oldest falls off at the limit
    };
    for (const Case& c : cases)
        EXPECT_EQ(withRecent(c.before, c.entry, 3), c.after) << c.entry.toStdString();
}

TEST(Remembered, RecentAddressesLastFromOneRunToTheNext)
{
    QTemporaryDir config;
    setRememberedFolder(config.path());
    EXPECT_TRUE(Remembered("tool").recent("addresses").isEmpty());
    for (int i = 0; i < kRecentLimit + 2; ++i)
        Remembered("tool").rememberRecent("addresses", QString("10.16.0.%1").arg(i));
    Remembered("tool").rememberRecent("addresses", "10.16.0.5");
    const QStringList recent = Remembered("tool").recent("addresses");
    ASSERT_EQ(recent.size(), kRecentLimit);
    EXPECT_EQ(recent.front(), "10.16.0.5");
    EXPECT_EQ(recent.at(1), "10.16.0.11");
    EXPECT_FALSE(recent.contains("10.16.0.1")); // the oldest ones are gone
}
