// What a program remembers between runs: values by key, and folders that fall
// back when they are gone. Each test writes into a folder of its own.
#include "common/remembered.h"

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
