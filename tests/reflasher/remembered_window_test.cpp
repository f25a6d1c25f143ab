// Reflasher opens each kind of image in the folder its last one came from.
#include "common/remembered.h"
#include "windowsupport.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::reflasher;

TEST(ReflasherRemembers, TheFolderOfEachKindOfImage)
{
    QTemporaryDir config;
    QTemporaryDir binFolder;
    setRememberedFolder(config.path());
    test::WindowSet set;
    set.main().setRememberedProgram(QStringLiteral("reflasher"));
    std::vector<QString> folders;
    set.main().setFileChooser([&](const QString&, const QString& folder) {
        folders.push_back(folder);
        return binFolder.filePath(QStringLiteral("fw.bin"));
    });
    const auto click = [&](const char* name) {
        QTest::mouseClick(set.main().findChild<QPushButton*>(name), Qt::LeftButton);
    };
    click("BOpenFileBin");
    click("BOpenFileBin");
    click("BOpenFileWeb");
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], QCoreApplication::applicationDirPath()); // nothing remembered yet
    EXPECT_EQ(folders[1], binFolder.path());
    EXPECT_EQ(folders[2], QCoreApplication::applicationDirPath()); // web images keep a folder of their own
}
