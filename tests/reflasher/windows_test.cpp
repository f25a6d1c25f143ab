// Reflasher's main window without a module: the engine's notifications, the
// file and clear buttons, the close question, the menu items and the batch
// outcomes, on Qt's offscreen platform.
#include "common/arpreset.h"
#include "reflasher/engine/readback.h"
#include "reflasher/versiontext.h"
#include "imagefile.h"
#include "testimages.h"
#include "windowsupport.h"

#include <QAction>

using namespace ruvo;
using namespace ruvo::reflasher;
using namespace ruvo::reflasher::test;

namespace {

const QColor kRed(255, 80, 80);

// A module as the scan devices dialog lists it.
discovery::VRKCVarnokDevice moduleRecord(const char* ip, std::uint16_t type)
{
    discovery::VRKCVarnokDevice d;
    d.ipAddress = ip;
    d.type = type;
    d.fwVersionText = "2.10";
    d.hwVersionText = "1.0";
    d.hwVersion = {1, 0};
    return d;
}

class MainWindow : public ::testing::Test {
protected:
    WindowSet set;
};

TEST_F(MainWindow, OpensIdleWithoutAModule)
{
    set.main().show();
    EXPECT_EQ(set.main().windowTitle(), QStringLiteral("Varnok's products Firmware Upgrader"));
    EXPECT_EQ(set.main().centralWidget()->size(), QSize(638, 311));
    EXPECT_TRUE(set.text("EIPAdress").isEmpty());
    EXPECT_TRUE(set.text("EI2CAddress").isEmpty());
    EXPECT_FALSE(set.mainControl("BStart")->isEnabled());
    EXPECT_FALSE(set.mainControl("BScanI2CBus")->isEnabled());
    EXPECT_TRUE(set.mainControl("BScan")->isEnabled());
    for (const char* hidden : {"BOpenFileBin", "LOldVersion", "BOpenFileWeb", "LWebFileLength", "BScanI2CBus",
             "EI2CAddress", "BOpenFileBi2", "LNewI2CVersion"})
        EXPECT_FALSE(set.mainControl(hidden)->isVisible()) << hidden;

    // "Scan I2C devices..." does nothing while no module is chosen.
    set.main().BScanI2CBusClick();
    EXPECT_TRUE(set.main().isVisible());
    EXPECT_FALSE(set.windows->scanI2C.isVisible());
}

TEST_F(MainWindow, EngineNotificationsFillTheStateTextAndAFailureTurnsItRed)
{
    set.main().modulePicked(moduleRecord("10.0.0.5", 1));
    set.main().onUpgradeEvent(UpgradeEvent::Message, -1, "Upload bin file.");
    set.main().onUpgradeEvent(UpgradeEvent::Message, -1, "0");
    set.main().onUpgradeEvent(UpgradeEvent::Progress, 40, "0");
    EXPECT_EQ(set.stateLines(), QStringList {"Upload bin file."});
    EXPECT_EQ(set.progress(), 40);

    set.main().onUpgradeEvent(UpgradeEvent::Failed, -1, "0");
    EXPECT_EQ(set.stateLines(), (QStringList {"Upload bin file.", "Upgrade failed."}));
    EXPECT_EQ(set.stateBackground(), kRed);
    EXPECT_EQ(set.progress(), 0);
    EXPECT_EQ(set.actionButtonsEnabled(), std::vector<bool>(9, true));
    EXPECT_TRUE(set.errorLog().contains(QStringLiteral("Upgrade failed.")));
    EXPECT_TRUE(set.endCodes.empty()); // an interactive run goes on

    // The red stays until the next Start, which clears the text and the colour.
    set.main().onUpgradeEvent(UpgradeEvent::Message, -1, "later");
    EXPECT_EQ(set.stateBackground(), kRed);
    set.main().onUpgradeEvent(UpgradeEvent::Succeeded, -1, "0");
    EXPECT_EQ(set.stateLines().constLast(), QStringLiteral("Upgrade finished successfully."));
}

TEST_F(MainWindow, ARefusedStartShowsItsReasonAndTwoFailures)
{
    struct Case {
        const char* ip;
        bool present;
        const char* reason;
    };
    const Case cases[] = {
        {"0", true, "IP address 0 not valid."}, // refused at once, before any presence check
        {"10.0.0.5", false, "No device connected at IP address: 10.0.0.5"}, // refused when the check answers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        set.main().modulePicked(moduleRecord("10.0.0.5", 1));
        set.main().onUpgradeEvent(UpgradeEvent::Failed, -1, "0");
        set.main().engine()->setPresenceFunction(
            [present = c.present](const std::string&, const auto& done) { done(present); });
        targetSettings().targetIp = QString::fromLatin1(c.ip);
        set.click("BStart");
        ASSERT_TRUE(waitUntil([&] { return !set.main().engine()->sequence().running(); }, 5000));
        EXPECT_EQ(set.stateLines(),
            (QStringList {"Start upgrade.", QString::fromLatin1(c.reason), "Upgrade failed.", "Upgrade failed."}));
        EXPECT_EQ(set.stateBackground(), kRed);
        EXPECT_EQ(set.actionButtonsEnabled(), std::vector<bool>(9, true));
    }
}

TEST_F(MainWindow, BatchOutcomesEndTheProcessWithTheirCodes)
{
    targetSettings().batchMode = true;
    set.main().onUpgradeEvent(UpgradeEvent::Succeeded, -1, "0");
    set.main().onUpgradeEvent(UpgradeEvent::Failed, -1, "0");
    EXPECT_EQ(set.endCodes, (std::vector<int> {0, 1}));

    // Batch mode echoes each line, and progress once per ten percent.
    QStringList echoed;
    set.main().setLineEcho([&](const QString& line) { echoed << line; });
    for (int percent : {0, 3, 9, 10, 19, 25, 100, 96, 91, 86})
        set.main().onUpgradeEvent(UpgradeEvent::Progress, percent, "0");
    set.main().onUpgradeEvent(UpgradeEvent::Message, -1, "0");
    set.main().onUpgradeEvent(UpgradeEvent::Message, -1, "Flashing.");
    EXPECT_EQ(echoed, (QStringList {"Progress 0 %", "Progress 10 %", "Progress 25 %", "Progress 100 %",
                          "Progress 96 %", "Progress 86 %", "Flashing."}));
}

class FileButtons : public MainWindow {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(files.isValid());
        bin = writeFile(files, "fw.bin", firmwareBytes(kModuleType, {2, 5, 2, 11}, {1, 0, 1, 0}, 20000));
        bi2 = writeFile(files, "dev.bi2", firmwareBytes(kDeviceType, {1, 0, 1, 1}, {1, 0, 1, 0}, 3000));
        web = writeFile(files, "site.web", smallWebImage());
        set.main().modulePicked(moduleRecord("10.0.0.5", 1));
        set.main().showI2CGroup(true, true);
    }
    void choose(const QString& path, const char* button)
    {
        set.nextFile = path;
        set.click(button);
    }

    QTemporaryDir files;
    QString bin, bi2, web;
};

TEST_F(FileButtons, AChosenFileFillsItsLabels)
{
    choose(bin, "BOpenFileBin");
    choose(bi2, "BOpenFileBi2");
    choose(web, "BOpenFileWeb");
    EXPECT_EQ(set.filters,
        (QStringList {"Bin files (*.bin)", "I2C devices bin files (*.bi2)", "Web files (*.web)"}));
    EXPECT_EQ(targetSettings().binPath, bin);
    EXPECT_EQ(set.text("LBinFile"), QStringLiteral("fw.bin"));
    EXPECT_EQ(set.text("LBinFileLength"), QStringLiteral("20000 Bytes"));
    EXPECT_EQ(set.text("LNewVersion"), QStringLiteral("2.11  (For Hw 1.0 to 2.5)"));
    EXPECT_EQ(set.text("LBi2File"), QStringLiteral("dev.bi2"));
    EXPECT_EQ(set.text("LNewI2CVersion"), QStringLiteral("1.1  (For Hw 1.0 to 1.0)"));
    EXPECT_EQ(set.text("LWebFile"), QStringLiteral("site.web"));
    EXPECT_EQ(set.text("LWebFileLength"), QString::number(smallWebImage().size()) + QStringLiteral(" Bytes"));
    EXPECT_TRUE(set.main().images().bin && set.main().images().bi2 && set.main().images().web);
}

// Every caption, and the version texts of typical images, keep their whole width.
TEST_F(FileButtons, TextsHaveTheRoomTheyNeed)
{
    choose(bin, "BOpenFileBin");
    choose(bi2, "BOpenFileBi2");
    choose(web, "BOpenFileWeb");
    set.main().onUpgradeEvent(UpgradeEvent::Succeeded, -1, "0");
    QTest::qWait(50); // layouts settle
    for (QLabel* label : set.main().findChildren<QLabel*>()) {
        if (!label->isVisible())
            continue;
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
            << label->objectName().toStdString() << ": " << label->text().toStdString();
    }
    for (QAbstractButton* button : set.main().findChildren<QAbstractButton*>()) {
        if (!button->isVisible())
            continue;
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
    }
}

TEST_F(FileButtons, ACancelledDialogStillReloadsAllThree)
{
    choose(bin, "BOpenFileBin");
    writeFile(files, "fw.bin", firmwareBytes(kModuleType, {2, 5, 2, 12}, {1, 0, 1, 0}, 500));
    choose(QString(), "BOpenFileWeb"); // cancelled
    EXPECT_EQ(targetSettings().webPath, QStringLiteral("0"));
    EXPECT_EQ(set.text("LBinFileLength"), QStringLiteral("500 Bytes"));
    EXPECT_EQ(set.text("LNewVersion"), QStringLiteral("2.12  (For Hw 1.0 to 2.5)"));
}

TEST_F(FileButtons, ARefusedFileKeepsItsLabelsAndLeavesTheLaterImagesUnloaded)
{
    choose(bin, "BOpenFileBin");
    choose(bi2, "BOpenFileBi2");
    const QString shortBin = writeFile(files, "short.bin", ByteBuffer(20, 0x41));
    choose(shortBin, "BOpenFileBin");
    EXPECT_FALSE(set.main().images().bin);
    EXPECT_FALSE(set.main().images().bi2);
    EXPECT_EQ(set.text("LBinFile"), QStringLiteral("fw.bin"));
    EXPECT_TRUE(set.errorLog().contains(QStringLiteral("This file is not valid !")));
    EXPECT_TRUE(set.errorLog().contains(QStringLiteral("Bin file not valid.")));
    EXPECT_TRUE(set.stateLines().isEmpty()); // the window itself shows nothing
}

TEST_F(FileButtons, ClearButtonsResetTheirLabelsButTheI2CVersionStays)
{
    choose(bin, "BOpenFileBin");
    choose(bi2, "BOpenFileBi2");
    choose(web, "BOpenFileWeb");
    set.click("BClearBinFile");
    set.click("BClearBi2File");
    set.click("BClearWebFile");
    const struct {
        const char* label;
        const char* text;
    } expected[] = {
        {"LBinFile", "---"}, {"LNewVersion", "--.--"}, {"LBinFileLength", "0 Bytes"},
        {"LBi2File", "---"}, {"LBi2FileLength", "0 Bytes"}, {"LNewI2CVersion", "1.1  (For Hw 1.0 to 1.0)"},
        {"LWebFile", "---"}, {"LWebFileLength", "0 Bytes"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(set.text(e.label), QString::fromLatin1(e.text)) << e.label;
    EXPECT_EQ(targetSettings().binPath, QStringLiteral("0"));
    EXPECT_EQ(targetSettings().bi2Path, QStringLiteral("0"));
    EXPECT_EQ(targetSettings().webPath, QStringLiteral("0"));
    EXPECT_FALSE(set.main().images().bin || set.main().images().bi2 || set.main().images().web);
}

// An upgrade that stays at its first step: the module's port on loopback does not answer at once.
TEST_F(FileButtons, ClosingAsksWhileAnUpgradeRunsAndNoKeepsIt)
{
    choose(web, "BOpenFileWeb");
    set.main().engine()->setPresenceFunction([](const std::string&, const auto& done) { done(true); });
    set.main().engine()->setPortOffset(30000);
    targetSettings().targetIp = QStringLiteral("127.0.0.1");
    set.click("BStart");
    ASSERT_NE(set.main().engine()->getState(), kIdleState);

    set.answer = false;
    set.main().close();
    ASSERT_EQ(set.questions.size(), 1u);
    EXPECT_EQ(set.questions[0].text,
        QStringLiteral("The Firmware update process is not finished,\nAre you sur you want to close application ?"));
    EXPECT_EQ(set.questions[0].caption, QStringLiteral("Close application"));
    EXPECT_TRUE(set.main().isVisible());
    EXPECT_TRUE(set.endCodes.empty());

    set.answer = true;
    set.main().close();
    EXPECT_FALSE(set.main().isVisible());
    EXPECT_EQ(set.endCodes, std::vector<int> {0});
}

TEST_F(FileButtons, ABatchRunClosedBeforeItsOutcomeEndsWithCodeOne)
{
    choose(web, "BOpenFileWeb");
    set.main().engine()->setPresenceFunction([](const std::string&, const auto& done) { done(true); });
    set.main().engine()->setPortOffset(30000);
    targetSettings().targetIp = QStringLiteral("127.0.0.1");
    set.click("BStart");
    ASSERT_NE(set.main().engine()->getState(), kIdleState);
    targetSettings().batchMode = true;
    set.answer = true;
    set.main().close();
    EXPECT_EQ(set.endCodes, std::vector<int> {1});
}

TEST_F(MainWindow, ClosingWhileIdleAsksNothing)
{
    set.main().show();
    set.main().close();
    EXPECT_TRUE(set.questions.empty());
    EXPECT_EQ(set.endCodes, std::vector<int> {0});
}

TEST_F(MainWindow, ResetArpRunsOnlyForAChosenModule)
{
    std::vector<QStringList> started;
    setProcessLauncher([&](const QString&, const QStringList& args) {
        started.push_back(args);
        return true;
    });
    auto* reset = set.main().findChild<QAction*>(QStringLiteral("MenuResetARP"));
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->text(), QStringLiteral("Reset ARP"));
    reset->trigger();
    EXPECT_TRUE(started.empty());
    set.main().modulePicked(moduleRecord("10.0.0.5", 1));
    reset->trigger();
    setProcessLauncher({});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(started[0].contains(QStringLiteral("10.0.0.5"))) << started[0].join(' ').toStdString();
}

TEST_F(MainWindow, ResetArpWithoutTheRightSaysWhyInABox)
{
    std::vector<QStringList> started;
    setProcessLauncher([&](const QString&, const QStringList& args) {
        started.push_back(args);
        return true;
    });
    setNeighbourPermissionCheck([] { return false; });
    std::vector<QString> boxes;
    setMessageBoxFunction([&](const QString& text, const QString&, BoxIcon) { boxes.push_back(text); });
    set.main().modulePicked(moduleRecord("10.0.0.5", 1));
    set.main().findChild<QAction*>(QStringLiteral("MenuResetARP"))->trigger();
    setMessageBoxFunction({});
    setNeighbourPermissionCheck({});
    setProcessLauncher({});
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("10.0.0.5")) && boxes[0].contains(QStringLiteral("CAP_NET_ADMIN")))
        << boxes[0].toStdString();
}

TEST_F(MainWindow, AboutShowsTheBuildsVersionTextAlsoSentAsUserAgent)
{
    auto* about = set.main().findChild<QAction*>(QStringLiteral("MenuAbout"));
    ASSERT_NE(about, nullptr);
    about->trigger();
    about->trigger();
    EXPECT_TRUE(set.windows->about.isVisible());
    const QString version = set.control<QLabel>(set.windows->about, "LabelVersion")->text();
    EXPECT_EQ(version, QString::fromUtf8(kReflasherVersionText));
    EXPECT_TRUE(QString::fromStdString(readBackUserAgent()).endsWith(version));
}

TEST_F(MainWindow, PickingAModuleShowsItsGroups)
{
    const struct {
        std::uint16_t type;
        bool i2cControls;
    } cases[] = {{1, true}, {8, true}, {5, false}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        set.main().showI2CGroup(true, true);
        set.main().modulePicked(moduleRecord("10.0.0.5", c.type));
        EXPECT_EQ(set.mainControl("BScanI2CBus")->isVisible(), c.i2cControls);
        EXPECT_EQ(set.mainControl("EI2CAddress")->isVisible(), c.i2cControls);
        EXPECT_FALSE(set.mainControl("BOpenFileBi2")->isVisible());
        EXPECT_TRUE(set.mainControl("BOpenFileBin")->isVisible());
        EXPECT_TRUE(set.mainControl("LWebFile")->isVisible());
        EXPECT_TRUE(set.mainControl("BStart")->isEnabled());
        EXPECT_EQ(set.text("EIPAdress"), QStringLiteral("10.0.0.5"));
        EXPECT_EQ(set.text("LOldVersion"), QStringLiteral("2.10 / 1.0"));
        EXPECT_EQ(targetSettings().targetI2CAddress, QStringLiteral("-1"));
    }
}

} // namespace
