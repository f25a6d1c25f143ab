// Reflasher's main window without a module: the engine's notifications, the
// file and clear buttons, the close question, the menu items and the batch
// outcomes, on Qt's offscreen platform.
#include "common/network/arpreset.h"
#include "imagefile.h"
#include "reflasher/app/statetext.h"
#include "reflasher/engine/readback.h"
#include "reflasher/versiontext.h"
#include "testimages.h"
#include "windowsupport.h"
#include "../common/formchecks.h"
#include "../discovery/testsupport.h"

#include "common/logging/logfile.h"

#include <unistd.h>

#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QTimer>

using namespace ruvo;
using namespace ruvo::reflasher;
using namespace ruvo::reflasher::test;
using ruvo::testing::withoutMnemonic;

namespace {

// The failure tests compare the state text's background with this exact colour, so a new shade in
// the window has to be entered here as well.
const QColor kRed(255, 80, 80);

// gtest builds a new fixture object for each test, so the questions, end codes and file filters
// that a WindowSet records start empty every time. FileButtons and TypedAddress derive from it and
// add their own preparation in SetUp.
class MainWindow : public ::testing::Test {
protected:
    WindowSet set;
};

TEST_F(MainWindow, OpensIdleWithoutAModule)
{
    // Qt's isVisible() is false for every child of a window that is not shown. Without this show()
    // the checks below for hidden controls would pass whatever the window did.
    set.main().show();
    EXPECT_EQ(set.main().windowTitle(), QStringLiteral("Varnok's products Firmware Upgrader"));
    // The size is compared exactly, not as a minimum: a layout change that grows the client area
    // by one pixel fails here.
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
    // The text "0" counts as no text. This event adds no line, and the Progress event after it
    // moves the bar alone, which is why the list below still holds a single line.
    set.main().onUpgradeEvent(UpgradeEvent::Message, -1, "0");
    set.main().onUpgradeEvent(UpgradeEvent::Progress, 40, "0");
    EXPECT_EQ(set.stateLines(), QStringList {"Upload bin file."});
    EXPECT_EQ(set.progress(), 40);

    // A failure brings no words of its own here, yet the window adds "Upgrade failed.", drops the
    // bar from 40 back to 0 and enables all nine action buttons for another try.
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
    // Success adds its own line in the same way, although the event's text is "0". The check looks
    // at the last line only, because "later" and the failure stand above it.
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
        // This leaves an old line in the state text. The exact list compared at the end of the
        // round starts with "Start upgrade.", so it also proves that Start removed what stood
        // there.
        set.main().onUpgradeEvent(UpgradeEvent::Failed, -1, "0");
        // The replaced check calls done at once with the case's answer, so the result does not
        // hang on a real device being on the network.
        set.main().engine()->setPresenceFunction(
            [present = c.present](const std::string&, const auto& done) { done(present); });
        // The address has to be written after modulePicked, because a pick stores its own address
        // as the target. Set earlier, the "0" of the first case would be overwritten with
        // 10.0.0.5.
        targetSettings().targetIp = QString::fromLatin1(c.ip);
        set.click("BStart");
        // The outcome need not be there when the click returns, so the test waits for the sequence
        // to stop, five seconds at most. The text and the buttons are in their final state only
        // after that.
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
    // WindowSet notes the end code where the program would stop, which lets one test send two
    // outcomes in a row: success gives 0 and failure 1.
    set.main().onUpgradeEvent(UpgradeEvent::Succeeded, -1, "0");
    set.main().onUpgradeEvent(UpgradeEvent::Failed, -1, "0");
    EXPECT_EQ(set.endCodes, (std::vector<int> {0, 1}));

    // Batch mode echoes each line, and progress once per ten percent.
    QStringList echoed;
    set.main().setLineEcho([&](const QString& line) { echoed << line; });
    // A line is echoed when the tens of the percentage differ from those of the last echoed value,
    // upwards or downwards. After 0, the values 3 and 9 are silent; 10 speaks, 19 does not; 25 and
    // 100 speak; on the way down 96 speaks, 91 shares its tens and is silent, and 86 speaks.
    for (int percent : {0, 3, 9, 10, 19, 25, 100, 96, 91, 86})
        set.main().onUpgradeEvent(UpgradeEvent::Progress, percent, "0");
    // The "0" text is left out of the echo too, so the expected list goes from the last progress
    // line straight to "Flashing.".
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
        // The numbers come back in the labels. In the first list 2, 5 is the highest hardware and
        // 2, 11 the firmware version, and the second list supplies the lowest hardware, so
        // LNewVersion reads "2.11  (For Hw 1.0 to 2.5)". The last argument is the file's size in
        // bytes.
        bin = writeFile(files, "fw.bin", firmwareBytes(kModuleType, {2, 5, 2, 11}, {1, 0, 1, 0}, 20000));
        bi2 = writeFile(files, "dev.bi2", firmwareBytes(kDeviceType, {1, 0, 1, 1}, {1, 0, 1, 0}, 3000));
        web = writeFile(files, "site.web", smallWebImage());
        // The pick comes first because it hides the Bi2 controls; showI2CGroup then brings them
        // back. In the other order the tests would click on hidden buttons.
        set.main().modulePicked(moduleRecord("10.0.0.5", 1));
        set.main().showI2CGroup(true, true);
    }
    // Stands in for a user who clicks a file button and picks a path in the dialog. The path has
    // to be in place before the click, since the dialog's answer is taken during it. An empty path
    // means that the dialog was cancelled.
    void choose(const QString& path, const char* button)
    {
        set.nextFile = path;
        set.click(button);
    }

    // QTemporaryDir deletes its directory when it is destroyed, so the three files live exactly as
    // long as the fixture object, and each test may overwrite them freely.
    QTemporaryDir files;
    QString bin, bi2, web;
};

TEST_F(FileButtons, AChosenFileFillsItsLabels)
{
    choose(bin, "BOpenFileBin");
    choose(bi2, "BOpenFileBi2");
    choose(web, "BOpenFileWeb");
    // One filter is recorded for each dialog opened, in the order of the clicks: bin, bi2, web.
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

// Another run on the module, known by its address or by the MAC address the pick
// gave: Start says so in a box and the window stays ready; nothing is sent.
TEST_F(FileButtons, StartOnAModuleAnotherRunHoldsShowsWhoHoldsIt)
{
    choose(web, "BOpenFileWeb");
    std::vector<QString> boxes;
    // The recorder replaces the real box, which would wait for a click nobody makes, and keeps the
    // text for comparison.
    setMessageBoxFunction([&](const QString& text, const QString&, BoxIcon) { boxes.push_back(text); });
    // The lock is taken by this very process under another program name, so the PID in the message
    // is the test's own.
    const QString expected = QStringLiteral("10.0.0.5: in use by ruvo-fleet (PID %1) on this computer: one run per "
                                            "module at a time")
                                 .arg(::getpid());
    // Each round takes one of the two keys alone, so Start has to look at both. The MAC key is
    // built from the same record that SetUp picked; with a different record the window would
    // rightly find nothing in its way.
    for (const std::string& key : {moduleAddressKey({10, 0, 0, 5}), moduleMacKey(moduleRecord("10.0.0.5", 1).mac)}) {
        boxes.clear();
        ModuleLocks other("ruvo-fleet");
        ASSERT_TRUE(other.take(key, "10.0.0.5").taken);
        set.click("BStart");
        EXPECT_EQ(boxes, std::vector<QString> {expected}) << key;
        EXPECT_TRUE(set.mainControl<QPlainTextEdit>("MBootLoaderState")->toPlainText().contains(expected));
        // The idle state shows that Start was stopped before the engine began, and BStart stays
        // enabled so that the user can try again once the other run is over.
        EXPECT_EQ(set.main().engine()->getState(), kIdleState);
        EXPECT_TRUE(set.mainControl<QPushButton>("BStart")->isEnabled());
    }
    // The recorder refers to the local list, so it is taken out before that list goes out of
    // scope.
    setMessageBoxFunction({});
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
        // The text is measured without its mnemonic mark, because the "&" of a caption is not
        // drawn as a character and would make the needed width too large.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(withoutMnemonic(label->text())))
            << label->objectName().toStdString() << ": " << label->text().toStdString();
    }
    for (QAbstractButton* button : set.main().findChildren<QAbstractButton*>()) {
        if (!button->isVisible())
            continue;
        // A button needs room for its frame and margins as well as its text, so the style's size
        // hint is the measure here and not the width of the text alone.
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
    }
}

TEST_F(FileButtons, ACancelledDialogStillReloadsAllThree)
{
    choose(bin, "BOpenFileBin");
    // The file changes on disk under the same path, and its own button is not clicked again. The
    // new size of 500 bytes and version 2.12 can therefore reach the labels only if the cancelled
    // web dialog reads the bin file again.
    writeFile(files, "fw.bin", firmwareBytes(kModuleType, {2, 5, 2, 12}, {1, 0, 1, 0}, 500));
    choose(QString(), "BOpenFileWeb"); // cancelled
    // "0" is the setting for no file. Cancelling is thus a choice of nothing: it drops whatever
    // web path was set before.
    EXPECT_EQ(targetSettings().webPath, QStringLiteral("0"));
    EXPECT_EQ(set.text("LBinFileLength"), QStringLiteral("500 Bytes"));
    EXPECT_EQ(set.text("LNewVersion"), QStringLiteral("2.12  (For Hw 1.0 to 2.5)"));
}

// A refused file must not leave the window showing another file that is not
// loaded: its whole group shows no file, the reason (the byte, the field and
// what was expected) stands in one line of the state text, and the other files
// are loaded without it.
TEST_F(FileButtons, ARefusedFileClearsItsGroupAndSaysWhyInOneLine)
{
    struct Group {
        const char* button;
        // A pointer to member lets one loop check either path: targetSettings().*c.group.path
        // reads binPath for the first group and bi2Path for the second.
        QString TargetSettings::*path;
        std::vector<std::pair<const char*, const char*>> labels; // label, text once refused
        const char* summary;
    };
    const Group binGroup {"BOpenFileBin", &TargetSettings::binPath,
        {{"LBinFile", "---"}, {"LBinFileLength", "0 Bytes"}, {"LNewVersion", "--.--"}}, "Bin file not valid."};
    const Group bi2Group {"BOpenFileBi2", &TargetSettings::bi2Path,
        {{"LBi2File", "---"}, {"LBi2FileLength", "0 Bytes"}, {"LNewI2CVersion", "--.--"}}, "Bi2 file not valid."};
    ByteBuffer lowerCaseMagic = firmwareBytes(kDeviceType, {1, 0, 1, 2}, {1, 0, 1, 0}, 60);
    // The magic text fills bytes 16 to 21, so this changes its first letter only. The expected
    // message names byte 16 of 60 and quotes "varnok" against "Varnok".
    lowerCaseMagic[16] = 'v';
    const struct {
        // A reference, not a copy: binGroup and bi2Group are declared before the table and outlive
        // it.
        const Group& group;
        const char* name;
        ByteBuffer bytes;
        const char* reason; // how the reason begins
    } cases[] = {
        {binGroup, "short.bin", ByteBuffer(20, 0x41),
            "This file is not valid ! The *.bin image breaks at byte 20 of 20: the file ends before the end of its "
            "header (bytes 16 to 33)"},
        {binGroup, "fw.txt", ByteBuffer(20, 0x41),
            "Wrong file extension. \"fw.txt\" ends in \".txt\" where \".bin\" is expected"},
        {binGroup, "gone.bin", {}, "The *.bin file does not exist."}, // and where it was looked for
        {bi2Group, "broken.bi2", lowerCaseMagic,
            "This file is not valid ! The *.bi2 image breaks at byte 16 of 60: its magic text (bytes 16 to 21) reads "
            "\"varnok\" where \"Varnok\" is expected."},
    };
    // The header ends at byte 33, so 20 bytes stop inside it. The same 20 bytes are refused as
    // short.bin for their content and as fw.txt for their ending, which shows that a wrong ending
    // is what gets reported when both are wrong.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three files are chosen again in each round, because the round before left one group
        // empty. With the full set loaded, the count of two further down can only mean that the
        // refused file alone is gone.
        choose(bin, "BOpenFileBin");
        choose(bi2, "BOpenFileBi2");
        choose(web, "BOpenFileWeb");
        // Taken after the three good files are chosen, so that the lines counted later come from
        // the refused file and from nothing before it.
        const QStringList before = set.stateLines();
        QString refused = files.filePath(QString::fromLatin1(c.name));
        // Empty bytes mark a file that is never written, so the path for gone.bin leads nowhere.
        if (!c.bytes.empty())
            refused = writeFile(files, c.name, c.bytes);
        choose(refused, c.group.button);

        EXPECT_EQ(targetSettings().*c.group.path, QStringLiteral("0"));
        for (const auto& [label, text] : c.group.labels)
            EXPECT_EQ(set.text(label), QString::fromLatin1(text)) << label;
        const ImageSet& images = set.main().images();
        EXPECT_EQ(int(bool(images.bin)) + int(bool(images.bi2)) + int(bool(images.web)), 2)
            << "the others are loaded again";
        EXPECT_EQ(set.text("LWebFile"), QStringLiteral("site.web"));
        // The state text only grows here, so cutting off as many lines as there were before leaves
        // what the refusal added. Two lines would mean that the reason was broken up or that the
        // summary was shown as well.
        const QStringList added = set.stateLines().mid(before.size());
        ASSERT_EQ(added.size(), 1) << added.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(added[0].startsWith(QString::fromLatin1(c.name) + QStringLiteral(": ") + QString::fromLatin1(c.reason)))
            << added[0].toStdString();
        // The log keeps the reason and the loader's summary.
        EXPECT_TRUE(set.errorLog().contains(QString::fromLatin1(c.reason)));
        EXPECT_TRUE(set.errorLog().contains(QString::fromLatin1(c.group.summary)));
    }
}

TEST_F(FileButtons, ALongFileNameIsShortenedInTheMiddleWithTheWholePathAsTooltip)
{
    set.main().show();
    const QString longBin = writeFile(files, "ruvo-db-module-firmware-v2.11-release-candidate-for-hall-7.bin",
        firmwareBytes(kModuleType, {2, 5, 2, 11}, {1, 0, 1, 0}, 2000));
    choose(longBin, "BOpenFileBin");
    QTest::qWait(20); // the layout settles
    auto* label = set.mainControl<QLabel>("LBinFile");
    const QString shown = label->text();
    EXPECT_NE(shown, QStringLiteral("ruvo-db-module-firmware-v2.11-release-candidate-for-hall-7.bin"));
    // The three checks on the shown text belong together: the ellipsis stands for the part taken
    // out, while the start of the name and its ending stay readable, so the file type can still be
    // seen.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString(); // an ellipsis in the middle
    EXPECT_TRUE(shown.startsWith(QStringLiteral("ruvo-"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".bin"))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    // The tooltip holds the full path with its directory, not just the name that the label had to
    // shorten.
    EXPECT_EQ(label->toolTip(), longBin);
    // The name has the room up to its length: the width above "New FW version :" too.
    EXPECT_GE(label->geometry().right(), set.mainControl("LNewVersionDef")->geometry().right());
    // The name may use the free width, but it must stop before the caption of the file length, or
    // the two texts would overlap.
    EXPECT_LT(label->geometry().right(), set.mainControl("LBinFileLengthDef")->geometry().left());

    // A name that fits is shown whole, and a cleared one has no tooltip.
    choose(bin, "BOpenFileBin");
    EXPECT_EQ(label->text(), QStringLiteral("fw.bin"));
    EXPECT_EQ(label->toolTip(), bin);
    set.click("BClearBinFile");
    EXPECT_EQ(label->text(), QStringLiteral("---"));
    EXPECT_TRUE(label->toolTip().isEmpty());
}

TEST_F(FileButtons, ClearButtonsResetTheirLabelsButTheI2CVersionStays)
{
    choose(bin, "BOpenFileBin");
    choose(bi2, "BOpenFileBi2");
    choose(web, "BOpenFileWeb");
    set.click("BClearBinFile");
    set.click("BClearBi2File");
    set.click("BClearWebFile");
    // The Bi2 version is the exception in this table: it still shows 1.1 from the cleared file,
    // while LNewVersion returns to "--.--". A refused Bi2 file, by contrast, does reset that
    // label, so clearing and refusing must not be merged into one routine without care.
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
    // Start refuses a target that the presence check does not find. Answering true at once takes
    // the run past that check, so that it is really under way when the window is closed.
    set.main().engine()->setPresenceFunction([](const std::string&, const auto& done) { done(true); });
    set.main().engine()->setPortOffset(30000);
    targetSettings().targetIp = QStringLiteral("127.0.0.1");
    set.click("BStart");
    // Everything after this depends on a running upgrade. An idle window closes without asking,
    // and the checks on the question would then fail for the wrong reason.
    ASSERT_NE(set.main().engine()->getState(), kIdleState);
    // The target stays what it is while the upgrade runs.
    EXPECT_FALSE(set.mainControl("EIPAdress")->isEnabled());

    // WindowSet gives this answer to each question and records its text and caption. No must leave
    // the window open and note no end code.
    set.answer = false;
    set.main().close();
    ASSERT_EQ(set.questions.size(), 1u);
    EXPECT_EQ(set.questions[0].text,
        QStringLiteral("The Firmware update process is not finished,\nAre you sur you want to close application ?"));
    EXPECT_EQ(set.questions[0].caption, QStringLiteral("Close application"));
    EXPECT_TRUE(set.main().isVisible());
    EXPECT_TRUE(set.endCodes.empty());

    // After yes, an interactive run ends with 0 even though the upgrade was cut short; the next
    // test shows that a batch run does not.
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
    // Batch mode is switched on after the click, so the run starts as an interactive one and only
    // the closing sees the change. No outcome has been reached yet, so the code is 1, which a
    // calling script can tell from success.
    targetSettings().batchMode = true;
    set.answer = true;
    set.main().close();
    EXPECT_EQ(set.endCodes, std::vector<int> {1});
}

// The interactive question, the batch warning and the batch refusal all begin with this sentence.
// Each test adds only the ending it expects, so a change of wording is made once.
const QString kNoFileWarning
    = QStringLiteral("The web image \"empty.web\" holds no file: the module will then serve no page.");

TEST_F(FileButtons, AWebImageWithNoFileGoesOnlyAfterTheUserSaysYes)
{
    // Two dollar signs and nothing between them make an image that loads without error but
    // contains no file. That is why the window asks when Start is clicked instead of refusing the
    // file when it is chosen.
    choose(writeFile(files, "empty.web", ByteBuffer {'$', '$'}), "BOpenFileWeb");
    set.main().engine()->setPresenceFunction([](const std::string&, const auto& done) { done(true); });
    set.main().engine()->setPortOffset(30000);
    targetSettings().targetIp = QStringLiteral("127.0.0.1");
    set.answer = false;
    set.click("BStart");
    ASSERT_EQ(set.questions.size(), 1u);
    EXPECT_EQ(set.questions[0].text, kNoFileWarning + QStringLiteral("\nUpload it all the same?"));
    EXPECT_EQ(set.questions[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(set.main().engine()->getState(), kIdleState);
    EXPECT_EQ(set.actionButtonsEnabled(), std::vector<bool>(9, true));

    // The earlier no is not remembered, and the same image is asked about again: the count of
    // questions rises to two before the engine leaves its idle state.
    set.answer = true;
    set.click("BStart");
    EXPECT_EQ(set.questions.size(), 2u);
    EXPECT_NE(set.main().engine()->getState(), kIdleState);
}

TEST(BatchMode, AWebImageWithNoFileNeedsAllowEmptyWebAndIsNamedEitherWay)
{
    QTemporaryDir files;
    const QString empty = writeFile(files, "empty.web", ByteBuffer {'$', '$'});
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "with -AllowEmptyWeb" : "without -AllowEmptyWeb");
        // Each round needs a window of its own, because a batch run starts when its window is
        // shown and the end codes of one round must not be counted in the other.
        WindowSet set;
        QStringList echoed;
        set.main().setLineEcho([&echoed](const QString& line) { echoed << line; });
        set.main().engine()->setPresenceFunction([](const std::string&, const auto& done) { done(true); });
        set.main().engine()->setPortOffset(30000);
        TargetSettings& target = targetSettings();
        target.targetIp = QStringLiteral("127.0.0.1");
        target.webPath = empty;
        target.batchMode = true;
        target.allowEmptyWeb = allowed;
        // Showing the window starts the batch run, with no click on Start. The echo, the engine's
        // hooks and all target settings therefore have to be in place before this line.
        set.main().show();
        EXPECT_TRUE(set.questions.empty());
        if (allowed) {
            // QStringList::contains looks for a whole line, so the plain warning does not match
            // the refusal, which goes on after the same words.
            EXPECT_TRUE(echoed.contains(kNoFileWarning)) << echoed.join('\n').toStdString();
            EXPECT_NE(set.main().engine()->getState(), kIdleState);
            EXPECT_TRUE(set.endCodes.empty());
        } else {
            const QString refusal = kNoFileWarning + QStringLiteral(" -AllowEmptyWeb uploads it all the same.");
            EXPECT_TRUE(echoed.contains(refusal)) << echoed.join('\n').toStdString();
            EXPECT_TRUE(set.errorLog().contains(refusal)) << set.errorLog().toStdString();
            EXPECT_EQ(set.main().engine()->getState(), kIdleState);
            // Code 2 marks a run that was refused before it began, as distinct from 1 for an
            // upgrade that failed or was cut short.
            EXPECT_EQ(set.endCodes, std::vector<int> {2});
        }
    }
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
    // The launcher is replaced so that no command runs on the computer; it records the arguments
    // and reports a successful start.
    setProcessLauncher([&](const QString&, const QStringList& args) {
        started.push_back(args);
        return true;
    });
    auto* reset = set.main().findChild<QAction*>(QStringLiteral("MenuResetARP"));
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(withoutMnemonic(reset->text()), QStringLiteral("Reset ARP"));
    reset->trigger();
    EXPECT_TRUE(started.empty());
    set.main().modulePicked(moduleRecord("10.0.0.5", 1));
    reset->trigger();
    // The launcher is put back before the ASSERT below, since a failing ASSERT leaves the test at
    // once and would leave behind a launcher that refers to a list that is gone.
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
    // The missing right is simulated, so the result is the same whether or not the tests run as
    // root.
    setNeighbourPermissionCheck([] { return false; });
    std::vector<QString> boxes;
    setMessageBoxFunction([&](const QString& text, const QString&, BoxIcon) { boxes.push_back(text); });
    set.main().modulePicked(moduleRecord("10.0.0.5", 1));
    set.main().findChild<QAction*>(QStringLiteral("MenuResetARP"))->trigger();
    setMessageBoxFunction({});
    setNeighbourPermissionCheck({});
    setProcessLauncher({});
    // The right is checked before anything is launched: the user gets one box naming the address
    // and the capability, and no command that is bound to fail.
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
    // The second trigger finds the box already open and must leave it visible. Both calls return
    // while it is on show, so the box does not hold the menu's caller.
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
        // The I2C controls are switched on before each pick, so a hidden control after it was
        // hidden by the pick and is not just left over from the start. Types 1 and 8 keep the scan
        // button and the address; 5 and 2 lose them.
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
        // "-1" stands for no I2C device. A new pick always returns to it, and the Bi2 button stays
        // hidden until a device is chosen.
        EXPECT_EQ(targetSettings().targetI2CAddress, QStringLiteral("-1"));
    }
}

// The state text as a person reads it: a long line wraps at word boundaries
// with no horizontal scroll bar, and a line break a module sends with its text
// makes no empty line.
TEST_F(MainWindow, StateTextWrapsLongLinesAndHasNoEmptyLines)
{
    set.main().show();
    const QString longLine = QStringLiteral("Older hardware version not valid. Actual hadware of the device must be at "
                                            "least 2.0 to be upgraded with this file !");
    set.main().onUpgradeEvent(UpgradeEvent::Message, -1, longLine.toStdString());
    set.main().onUpgradeEvent(UpgradeEvent::Message, -1, "File upload error : WriteRefused\r\n");
    set.main().onUpgradeEvent(UpgradeEvent::Message, -1, "This firmware is not compatible.\r\nSecond line.");
    set.main().onUpgradeEvent(UpgradeEvent::Message, -1, "");
    // Four messages give four lines: the line break at the end of the second adds nothing, the one
    // inside the third splits it in two, and the empty fourth leaves no trace.
    EXPECT_EQ(set.stateLines(),
        (QStringList {longLine, "File upload error : WriteRefused", "This firmware is not compatible.", "Second line."}));

    auto* state = set.mainControl<QPlainTextEdit>("MBootLoaderState");
    QTest::qWait(20); // the layout settles
    EXPECT_FALSE(state->horizontalScrollBar()->isVisible());
    // A hidden scroll bar could still have a range to scroll through; a maximum of 0 shows that no
    // text reaches past the right edge.
    EXPECT_EQ(state->horizontalScrollBar()->maximum(), 0);
    const QTextBlock first = state->document()->firstBlock();
    ASSERT_NE(first.layout(), nullptr);
    EXPECT_GT(first.layout()->lineCount(), 1) << "the long line is wrapped";
    for (int i = 0; i < first.layout()->lineCount(); ++i) {
        // Every part ends at a word boundary: the last character of each wrapped part is a space or the end.
        const QTextLine line = first.layout()->lineAt(i);
        // Positions in a QTextLine count from the start of its block, and the first block is the
        // long line itself, so end can be used directly as an index into longLine.
        const int end = line.textStart() + line.textLength();
        EXPECT_TRUE(end == longLine.size() || longLine[end - 1] == QLatin1Char(' ')) << i;
    }
}

TEST(StateLines, MessagesBecomeLinesWithoutEmptyOnesAndRefusalsOneLine)
{
    const struct {
        const char* message;
        QStringList lines;
        const char* oneLine;
    } cases[] = {
        {"Flashing.", {"Flashing."}, "Flashing."},
        {"File upload error : WriteRefused\r\n", {"File upload error : WriteRefused"}, "File upload error : WriteRefused"},
        {"first\r\nsecond", {"first", "second"}, "first second"},
        {"a\nb\rc", {"a", "b", "c"}, "a b c"},
        {"word  \r\n\r\n", {"word"}, "word"},
        {"", {}, ""},
        {"\r\n", {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stateLinesOf(QString::fromLatin1(c.message)), c.lines) << c.message;
        // Both functions drop empty parts and trailing spaces. stateLinesOf keeps the rest as
        // separate lines, while oneStateLine joins them with one space: "a\nb\rc" gives three
        // lines or "a b c".
        EXPECT_EQ(oneStateLine(QString::fromLatin1(c.message)), QString::fromLatin1(c.oneLine)) << c.message;
    }
    // Zero bytes a module may send after its word.
    EXPECT_EQ(stateLinesOf(QStringLiteral("WriteRefused") + QChar(0) + QChar(0)), QStringList {"WriteRefused"});
}

class TypedAddress : public MainWindow {
protected:
    void SetUp() override
    {
        set.main().show();
        // Focus moves, and a field is left, only in the active window.
        set.main().activateWindow();
        // Activation is answered by the window system some time later, so the test waits for it;
        // typing before that could miss the field.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&set.main()));
        field = set.addressField();
    }
    void typeAndEnter(const QString& text) { ASSERT_TRUE(typeAddressAndEnter(set, text, 3000)); }
    // Builds the answer of a module as a scan would receive it. The type is cut to one byte, so
    // tests must keep to numbers up to 255, and macLast is the last byte of the MAC address, which
    // tells modules apart.
    static ByteBuffer module(std::uint16_t type, std::uint8_t macLast, ByteBuffer versions)
    {
        return discovery::testing::moduleItems({0, std::uint8_t(type), 0, 2}, {0x02, 0x52, 0x0A, 0x10, 0x00, macLast},
            versions, "Remote");
    }
    QLineEdit* field = nullptr;
};

TEST_F(TypedAddress, AnAnsweringModuleFillsTheWindowAsAPickDoes)
{
    // The same four version bytes read differently by type. For type 1, the bytes 1, 0, 2, 10 show
    // as "2.10 / 1.0"; for type 5, the bytes 0, 3, 0, 1 give 3.1, and the second place reads NA.
    const struct {
        const char* address;
        std::uint16_t type;
        ByteBuffer versions;
        const char* oldVersion;
        bool i2cControls;
    } cases[] = {
        {"10.16.0.7", 1, {1, 0, 2, 10}, "2.10 / 1.0", true},
        {"10.16.0.8", 5, {0, 3, 0, 1}, "3.1 / NA", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        set.lookupAnswers = {{c.address, module(c.type, 7, c.versions)}};
        const int before = set.lookups;
        typeAndEnter(QString::fromLatin1(c.address));
        // Exactly one lookup is expected: pressing Enter must not lead to a second one for the
        // same text.
        EXPECT_EQ(set.lookups, before + 1);
        EXPECT_EQ(targetSettings().targetIp, QString::fromLatin1(c.address));
        EXPECT_EQ(targetSettings().targetI2CAddress, QStringLiteral("-1"));
        EXPECT_EQ(set.text("LOldVersion"), QString::fromLatin1(c.oldVersion));
        EXPECT_TRUE(set.mainControl("BStart")->isEnabled());
        EXPECT_TRUE(set.mainControl("BOpenFileBin")->isVisible());
        EXPECT_TRUE(set.mainControl("BOpenFileWeb")->isVisible());
        EXPECT_EQ(set.mainControl("BScanI2CBus")->isVisible(), c.i2cControls);
        EXPECT_FALSE(set.mainControl("BOpenFileBi2")->isVisible());
        EXPECT_TRUE(set.stateLines().isEmpty());
    }
}

TEST_F(TypedAddress, SilentOrInvalidAddressesSayWhyAndChooseNothing)
{
    // A module is found first, so the window has a target and an enabled Start. The silent address
    // after it then has something to undo.
    set.lookupAnswers = {{"10.16.0.7", module(1, 7, {1, 0, 2, 10})}};
    typeAndEnter(QStringLiteral("10.16.0.7"));
    ASSERT_TRUE(set.mainControl("BStart")->isEnabled());

    // Nothing answers at this address: the module shown before is no longer the target.
    typeAndEnter(QStringLiteral("10.16.0.9"));
    EXPECT_EQ(set.stateLines(), QStringList {"No module answered at 10.16.0.9."});
    EXPECT_EQ(targetSettings().targetIp, QStringLiteral("0"));
    EXPECT_FALSE(set.mainControl("BStart")->isEnabled());
    EXPECT_FALSE(set.mainControl("BScanI2CBus")->isEnabled());
    EXPECT_EQ(set.text("LOldVersion"), QStringLiteral("--.-- / --.--"));

    // The same check as -IP: not even asked.
    const int asked = set.lookups;
    for (const char* bad : {"10.16.0", "10.16.0.300", "10..0.7", "host.example"}) {
        typeAndEnter(QString::fromLatin1(bad));
        EXPECT_EQ(set.stateLines().constLast(), QStringLiteral("Invalid IP address: ") + QString::fromLatin1(bad));
    }
    EXPECT_EQ(set.lookups, asked);
    EXPECT_FALSE(set.mainControl("BStart")->isEnabled());
}

TEST_F(TypedAddress, LeavingTheFieldAsksOnlyAfterAChange)
{
    set.lookupAnswers = {{"10.16.0.7", module(8, 7, {1, 0, 2, 10})}};
    auto* other = set.mainControl<QWidget>("BScan");
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("10.16.0.7"));
    other->setFocus(); // leaving the field
    // Waiting for the count alone could end while the answer is still on its way, so the test also
    // waits until the window is no longer looking up.
    ASSERT_TRUE(waitUntil([&] { return !set.main().lookingUp() && set.lookups == 1; }, 3000));
    EXPECT_EQ(targetSettings().targetIp, QStringLiteral("10.16.0.7"));

    field->setFocus();
    other->setFocus(); // unchanged: not asked again
    // A lookup that should not happen can only be shown by giving it time to start; without the
    // pause the count would be read too early to mean anything.
    QTest::qWait(50);
    EXPECT_EQ(set.lookups, 1);
}

TEST_F(TypedAddress, APickDuringTheQuestionWins)
{
    // The lookup runs outside the window's thread, as it waits here for a flag that the test sets
    // later. The flag is atomic because two threads use it.
    std::atomic<bool> release {false};
    set.main().setModuleLookup([&](discovery::VRKCScanVarnokDevice& s, const std::string& address) {
        while (!release)
            QThread::msleep(5);
        s.receiveUDP_IPData(module(1, 9, {1, 0, 2, 10}), address);
        return discovery::AddressedRequest::Sent;
    });
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("10.16.0.9"));
    QTest::keyClick(field, Qt::Key_Return);
    // Makes sure the question is still open when the pick comes; otherwise the pick would simply
    // follow a finished lookup and the test would prove nothing.
    ASSERT_TRUE(set.main().lookingUp());
    set.main().modulePicked(moduleRecord("10.0.0.5", 8));
    release = true;
    ASSERT_TRUE(waitUntil([&] { return !set.main().lookingUp(); }, 3000));
    QTest::qWait(20);
    EXPECT_EQ(targetSettings().targetIp, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(set.text("EIPAdress"), QStringLiteral("10.0.0.5"));
}

// The I2C device scan runs without holding the window: "Processing..." at
// once, events answered meanwhile, and a rescan empties the list first.
TEST_F(MainWindow, I2CScanDialogShowsProcessingAndAnswersDuringTheScan)
{
    TFScanI2C& dialog = set.windows->scanI2C;
    // The scan function runs in another thread, so the flag and the counter are atomic. The plain
    // string is read by the test only after scanFinished, when the scan has stopped writing it.
    std::atomic<bool> hold {true};
    std::atomic<int> scans {0};
    std::string scannedAddress;
    dialog.setScanFunction([&](discovery::VRKCScanVarnokDevice& s, const std::string& address) {
        scannedAddress = address;
        ++scans;
        for (int i = 0; i < 600 && hold; ++i) // released by the test, or seen blocking after 3 s
            QThread::msleep(5);
        // The addresses arrive as 0x50 and then 0x08, while the list is expected the other way
        // round, so the dialog has to sort them.
        s.receiveUDP_I2CList(ByteBuffer {0x50, 0x08}, address);
    });
    set.main().show();
    set.main().modulePicked(moduleRecord("10.0.0.5", 1));
    set.click("BScanI2CBus");
    auto* list = set.control<QTreeWidget>(dialog, "LVDevices");
    auto* scan = set.control<QPushButton>(dialog, "BScan");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(column(list, 0), QStringList {"Processing..."});
    EXPECT_FALSE(scan->isEnabled());
    EXPECT_EQ(set.control<QLabel>(dialog, "LIPScan")->text(), QStringLiteral("10.0.0.5"));
    bool answeredDuringScan = false;
    // The timer can fire only if the event loop runs. As it also reads scanning(), a true result
    // means that the dialog handled an event while the scan was still held back.
    QTimer::singleShot(20, &dialog, [&] { answeredDuringScan = dialog.scanning(); });
    EXPECT_TRUE(waitUntil([&] { return answeredDuringScan; }, 1000));

    // The spy is created before the scan is let go, so the signal cannot come too early to be
    // seen.
    QSignalSpy finished(&dialog, &TFScanI2C::scanFinished);
    hold = false;
    ASSERT_TRUE(finished.wait(3000));
    EXPECT_EQ(scannedAddress, "10.0.0.5");
    EXPECT_EQ(column(list, 0), (QStringList {"0x08 (8)", "0x50 (80)"}));
    EXPECT_EQ(set.control<QLabel>(dialog, "LStateUDP")->text(), QStringLiteral("Scan finished"));

    // Held again before the second click, or the rescan could finish before the test looks at the
    // list and the "Processing..." row would be missed.
    hold = true;
    QTest::mouseClick(scan, Qt::LeftButton);
    EXPECT_EQ(column(list, 0), QStringList {"Processing..."}) << "the old rows are gone at once";
    hold = false;
    ASSERT_TRUE(finished.wait(3000));
    EXPECT_EQ(scans.load(), 2);
    ASSERT_TRUE(clickRow(list, QStringLiteral("0x50")));
    // The row shows the address in hexadecimal, but the setting keeps it as decimal text: 0x50 is
    // stored as "80".
    EXPECT_EQ(targetSettings().targetI2CAddress, QStringLiteral("80"));
}

// The I2C device scan dialog from the keyboard: "Close" returns to the main
// window as it was, and Enter on the selected row picks it. Its first column
// holds "Processing..." whole.
TEST_F(MainWindow, I2CScanDialogClosesWithItsButtonAndPicksWithEnter)
{
    TFScanI2C& dialog = set.windows->scanI2C;
    dialog.setScanFunction([](discovery::VRKCScanVarnokDevice& s, const std::string& address) {
        s.receiveUDP_I2CList(ByteBuffer {0x50, 0x08}, address);
    });
    set.main().show();
    set.main().modulePicked(moduleRecord("10.0.0.5", 1));
    auto* list = set.control<QTreeWidget>(dialog, "LVDevices");
    // The 8 pixels on top of the text's width leave room for the cell's margins, without which the
    // word would be cut short with an ellipsis.
    EXPECT_GE(list->columnWidth(0), list->fontMetrics().horizontalAdvance(QStringLiteral("Processing...")) + 8);
    QSignalSpy finished(&dialog, &TFScanI2C::scanFinished);

    set.click("BScanI2CBus");
    ASSERT_TRUE(finished.wait(3000));
    // The name takes the rest of the list's width, and no more.
    int widths = 0;
    for (int c = 0; c < list->columnCount(); ++c)
        widths += list->columnWidth(c);
    EXPECT_LE(widths, list->viewport()->width());
    QTest::mouseClick(set.control<QPushButton>(dialog, "BClose"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(set.main().isVisible());
    EXPECT_EQ(targetSettings().targetI2CAddress, QStringLiteral("-1"));
    EXPECT_FALSE(set.mainControl("BOpenFileBi2")->isVisible());

    set.click("BScanI2CBus");
    ASSERT_TRUE(finished.wait(3000));
    list->setFocus();
    // No row is current when the list gets the focus, so the first Down lands on the first row and
    // the second Down on 0x50.
    QTest::keyClick(list, Qt::Key_Down); // 0x08 (8)
    QTest::keyClick(list, Qt::Key_Down); // 0x50 (80)
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(targetSettings().targetI2CAddress, QStringLiteral("80"));
    EXPECT_EQ(set.text("EI2CAddress"), QStringLiteral("80"));
    EXPECT_TRUE(set.mainControl("BOpenFileBi2")->isVisible());
}

// A screen reader names every control a person edits or clicks, each with a
// name of its own, in the main window and both scan dialogs; and it names the
// state text, the progress bar and the I2C address it reads.
TEST_F(MainWindow, AScreenReaderNamesEveryControl)
{
    // A picked module and both I2C groups bring out the controls that are hidden at the start, so
    // that they are examined as well.
    set.main().modulePicked(moduleRecord("10.0.0.5", 1));
    set.main().showI2CGroup(true, true);
    for (QWidget* window : std::initializer_list<QWidget*> {&set.main(), &set.windows->scan, &set.windows->scanI2C})
        EXPECT_EQ(ruvo::testing::accessibleNameProblems(*window), QStringList {}) << window->objectName().toStdString();
    const struct {
        const char* control;
        const char* name;
    } named[] = {
        {"EIPAdress", "IP address of the module"},
        {"EI2CAddress", "I2C address of the device"},
        {"MBootLoaderState", "Upgrade state"},
        {"PBLoadingFiles", "Upgrade progress"},
    };
    for (const auto& n : named)
        EXPECT_EQ(ruvo::testing::accessibleNameOf(set.mainControl(n.control)), QString::fromLatin1(n.name));
}

// Every button, group and menu has its letter, no two on show share one, and
// Tab walks the window from the address to the state text.
TEST_F(MainWindow, KeyboardReachesEveryControlInOrder)
{
    set.main().modulePicked(moduleRecord("10.0.0.5", 1));
    set.main().showI2CGroup(true, true);
    for (const QWidget* window : std::initializer_list<const QWidget*> {&set.main(), &set.windows->scan, &set.windows->scanI2C}) {
        EXPECT_EQ(ruvo::testing::withoutMnemonics(*window), QStringList {}) << window->objectName().toStdString();
        EXPECT_EQ(ruvo::testing::clashingMnemonics(*window), QStringList {}) << window->objectName().toStdString();
    }
    QStringList order;
    QWidget* w = set.mainControl("EIPAdress");
    // There are eleven stops, and the twelfth step has to be the address field again, which proves
    // that the Tab order closes into a ring.
    for (int i = 0; i < 12; ++i) {
        order << w->objectName();
        // The focus chain also holds widgets where Tab does not stop, so those without TabFocus
        // and the hidden ones are passed over. The chain is a ring and the address field itself
        // qualifies, so the search always ends.
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(&set.main()));
    }
    EXPECT_EQ(order,
        (QStringList {"EIPAdress", "BScan", "BScanI2CBus", "BOpenFileBin", "BClearBinFile", "BOpenFileWeb",
            "BClearWebFile", "BOpenFileBi2", "BClearBi2File", "BStart", "MBootLoaderState", "EIPAdress"}));
}

// Under a dark palette, as a desktop's dark theme sets it, no field stays a light box.
TEST(MainWindowLook, ADarkPaletteLeavesNoLightBoxes)
{
    // The palette belongs to the whole application, so it is kept and put back at the end.
    // Otherwise the tests that follow would run in dark colours. The inner block destroys the
    // window before the palette changes back.
    const QPalette light = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(ruvo::testing::darkPalette());
    {
        WindowSet set;
        set.main().show();
        set.main().modulePicked(moduleRecord("10.0.0.5", 1));
        set.main().showI2CGroup(true, true);
        QTest::qWait(20);
        EXPECT_EQ(ruvo::testing::lightBoxes(set.main(), {"QLineEdit", "QPlainTextEdit", "QAbstractItemView"}),
            QStringList {});
    }
    QApplication::setPalette(light);
}

} // namespace

TEST(ReflasherWindow, ALogThatCannotBeWrittenIsSaidOnceInTheStateText)
{
    WindowSet set;
    // A full disk: the error log is /dev/full, where every write fails.
    const QString log = set.logDir.path() + QStringLiteral("/Error_Varnok - Firmware upgrader.log");
    // The link stands where the log file would be, so opening it works and only the writing fails.
    // It needs the WindowSet first, because the log directory belongs to it.
    ASSERT_EQ(::symlink("/dev/full", QFile::encodeName(log).constData()), 0);
    // Found before the window can show it (as at start-up), and again after.
    holdLogTrouble();
    reportText(QStringLiteral("first"));
    // Hands the trouble held since the first report to the window. The second report fails in the
    // same way, but the exact comparison below allows the sentence only once.
    sayLogTroubleIn(set.main());
    reportText(QStringLiteral("second"));
    QCoreApplication::processEvents();
    const QString state = set.mainControl<QPlainTextEdit>("MBootLoaderState")->toPlainText();
    EXPECT_EQ(state, QStringLiteral("The log %1 cannot be written (No space left on device): the job goes on without it.")
                         .arg(log));
    // The notice leads to this test's window, so it is removed before the window is destroyed.
    setLogTroubleNotice({});
}
