// Reflasher remembers, from one run to the next, the recent module addresses
// (the last one is the address field's value, the others are in its
// drop-down) and the folder each kind of image came from.
#include "common/start/remembered.h"
#include "windowsupport.h"
#include "../common/formchecks.h"
#include "../discovery/testsupport.h"

#include <QAbstractItemView>
#include <QCompleter>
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

TEST(ReflasherRemembers, TheLastAddressIsTheFieldsValueAfterARestart)
{
    QTemporaryDir config;
    setRememberedFolder(config.path());
    const QString program = QStringLiteral("reflasher");
    {
        test::WindowSet set;
        set.main().setRememberedProgram(program);
        set.main().show();
        EXPECT_TRUE(set.text("EIPAdress").isEmpty()); // nothing remembered yet
        set.main().modulePicked(test::moduleRecord("10.16.0.7", 1));
        set.main().modulePicked(test::moduleRecord("192.168.16.100", 1));
        set.main().modulePicked(test::moduleRecord("10.16.0.7", 1));
    }

    test::WindowSet set;
    set.main().setRememberedProgram(program);
    set.main().show();
    set.main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&set.main()));
    auto* field = set.mainControl<QLineEdit>("EIPAdress");
    EXPECT_EQ(field->text(), QStringLiteral("10.16.0.7"));
    EXPECT_TRUE(field->placeholderText().isEmpty());
    // Shown, not chosen: the module there is asked for on Enter.
    EXPECT_EQ(targetSettings().targetIp, QStringLiteral("0"));
    EXPECT_FALSE(set.mainControl("BStart")->isEnabled());

    set.lookupAnswers = {
        {"10.16.0.7", discovery::testing::moduleItems({0, 1, 0, 2}, {2, 0x52, 10, 16, 0, 7}, {1, 0, 2, 10}, "A")},
        {"192.168.16.100", discovery::testing::moduleItems({0, 8, 0, 2}, {2, 0x52, 10, 16, 0, 8}, {1, 0, 3, 4}, "B")}};
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return targetSettings().targetIp == QStringLiteral("10.16.0.7"); }, 3000));

    // Alt+Down lists the recent addresses, newest first and each once; the one
    // picked there is asked for at once.
    QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);
    QAbstractItemView* list = field->completer()->popup();
    ASSERT_TRUE(test::waitUntil([&] { return list->isVisible(); }, 1000));
    QStringList offered;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        offered << list->model()->index(row, 0).data().toString();
    EXPECT_EQ(offered, (QStringList {"10.16.0.7", "192.168.16.100"}));
    EXPECT_EQ(ruvo::testing::accessibleNameOf(list), QStringLiteral("Recent module addresses"));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return targetSettings().targetIp == QStringLiteral("192.168.16.100"); }, 3000));
    EXPECT_EQ(field->text(), QStringLiteral("192.168.16.100"));
    EXPECT_EQ(set.text("LOldVersion"), QStringLiteral("3.4 / 1.0"));
    EXPECT_EQ(set.lookups, 2);

    // Typing offers the recent addresses that begin so; Enter asks what was typed, once.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("10.16.0.7"));
    EXPECT_TRUE(list->isVisible());
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return targetSettings().targetIp == QStringLiteral("10.16.0.7"); }, 3000));
    QTest::qWait(50);
    EXPECT_EQ(set.lookups, 3);
}

// The single address an earlier version kept is taken over as the last one.
TEST(ReflasherRemembers, TheAddressAnEarlierVersionKept)
{
    QTemporaryDir config;
    setRememberedFolder(config.path());
    Remembered(QStringLiteral("reflasher")).set(QStringLiteral("address"), QStringLiteral("10.16.0.3"));
    test::WindowSet set;
    set.main().setRememberedProgram(QStringLiteral("reflasher"));
    set.main().show();
    EXPECT_EQ(set.text("EIPAdress"), QStringLiteral("10.16.0.3"));
}
