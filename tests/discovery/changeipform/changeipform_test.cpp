// The IP address change dialog without a network: scans, adapters, ping and
// the change itself are replaced, so every step and answer can be chosen.
#include "../../common/formchecks.h"
#include "../../common/textfits.h"
#include "../../common/qtprint.h"
#include "../testsupport.h"
#include "dialogdriver.h"
#include "discovery/addresscontext.h"

#include <QGroupBox>

#include <netinet/in.h>
#include <arpa/inet.h>

#include <optional>

using namespace ruvo;
using namespace ruvo::discovery;
using namespace ruvo::discovery::testing;

namespace {

// Drives the address change dialog through its three steps, module, adapter and address, with
// every network access replaced by a function of the test fixture. These functions read the
// fixture's fields when they are called and record what the dialog asked for, so a test sets the
// fields first, then shows the dialog and clicks. When the change is pressed, the dialog discovers
// again, judges the address, pings it and only then sends; a refusal or a No ends that path early.
// Tests therefore check what was recorded as well as the step the dialog ends on.
ByteBuffer macOf(std::uint8_t last) { return { 0x00, 0x0B, 0x2A, 0x01, 0x02, last }; }

// Only the last MAC byte and the name vary. The last two version bytes, 0x02 and 0x0A, are what
// the list shows as 2.10.
ByteBuffer moduleAnswer(std::uint8_t macLast, const std::string& name)
{
    return moduleItems({ 0x00, 0x01, 0x00, 0x02 }, macOf(macLast), { 0x01, 0x00, 0x02, 0x0A }, name);
}

InterfaceAddress adapter(const std::string& name, const char* address)
{
    InterfaceAddress a;
    a.name = name;
    a.description = "veth";
    a.up = a.running = a.broadcast = true;
    a.address.sin_family = a.netmask.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &a.address.sin_addr);
    ::inet_pton(AF_INET, "255.255.255.0", &a.netmask.sin_addr);
    a.mac = { 0x02, 0x00, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(name.back()) };
    return a;
}

// What the dialog handed to the change function, copied so that it can be checked after a rescan
// has replaced the scanner's records.
struct ChangeCall {
    std::string mac;
    std::string board;
    std::array<std::uint8_t, 4> mask {};
    std::string address;
};

// Each test gets a new fixture, so counters and records start empty. A test that loops over cases
// keeps the same fixture and has to clear what it compares before each pass.
class ChangeIPDialog : public ::testing::Test {
protected:
    ChangeIPDialog()
        : driver(dialog)
    {
        // Has to be in place before the dialog is first shown, because showing it starts a scan.
        dialog.setNetwork(network());
        dialog.setQuestionFunction([this](QWidget*, const QString& text, const QString& caption) {
            questions.push_back((caption + ": " + text).toStdString());
            return answerYes;
        });
        dialog.setReportSink(formReports.sink());
        dialog.setMessageFunction([this](QWidget*, const QString& text, const QString& caption) {
            boxes.push_back((caption + ": " + text).toStdString());
        });
    }

    // Scans, adapters, ping and change as the test sets them, recorded.
    ChangeIPNetwork network()
    {
        // The functions are matched to the members of ChangeIPNetwork by position: device scan,
        // adapter scan, ping, change, and the computer's own subnets.
        return {
            [this](VRKCScanVarnokDevice& s) {
                ++deviceScans;
                // The answers enter through the scanner's own receive function, so the real
                // parsing fills the module list.
                for (const auto& [source, items] : answers)
                    s.receiveUDP_IPData(items, source);
            },
            [this](VRKCScanVarnokDevice& s) {
                ++boardScans;
                // The real board code runs here as well, so the dialog sees class masks. The last
                // function hands the same entries to localSubnets(), which keeps their real masks.
                s.fillBoardList(adapters);
            },
            [this](VRKCScanVarnokDevice&, const std::string& address) {
                pinged.push_back(address);
                return addressAnswers;
            },
            [this](VRKCScanVarnokDevice& s, const VRKCVarnokDevice& d, const VRKCNetBoard& b, const std::string& a) {
                // Recorded before the address is looked at, so a change with a bad address text
                // counts as a call too.
                changes.push_back({ d.macAddress, b.name, b.mask, a });
                // The scanner's own check of the address text, without sending.
                std::array<std::uint8_t, 4> ip {};
                if (!VRKCScanVarnokDevice::testIPAddress(a, ip)) {
                    scannerReports.push_back("IP Address bad format : " + a);
                    return false;
                }
                (void)s;
                return changeSucceeds;
            },
            [this] { return localSubnets(adapters); },
        };
    }

    // Opens the dialog and goes to the address step through module `mac`
    // and, when there are several adapters, adapter `board`.
    void reachAddressStep(const QString& mac, const QString& board = {})
    {
        // A failed ASSERT in a helper leaves the helper only; the calling test goes on with its
        // next line.
        ASSERT_TRUE(driver.showAndWait());
        driver.clickRow(driver.modules(), mac);
        // Without a board name the caller expects a single adapter, with which the dialog goes
        // from step 1 straight to step 3.
        if (!board.isEmpty()) {
            ASSERT_EQ(dialog.step(), 2);
            driver.clickRow(driver.adapters(), board);
        }
        ASSERT_EQ(dialog.step(), 3);
    }

    // Deliberately out of order, 10 before 0F, so a list that shows 0F first must have been
    // sorted.
    std::vector<std::pair<std::string, ByteBuffer>> answers {
        { "192.168.16.101", moduleAnswer(0x10, "SECOND") },
        { "192.168.16.100", moduleAnswer(0x0F, "FIRST") },
    };
    // Read again at every adapter scan and every address check, so a test may replace it at any
    // time before the click that needs it.
    std::vector<InterfaceAddress> adapters { adapter("pc0", "192.168.16.5") };
    // Whether the ping gets an answer; a Yes to the question that follows comes from answerYes.
    bool addressAnswers = false;
    bool answerYes = true;
    bool changeSucceeds = true;

    int deviceScans = 0;
    int boardScans = 0;
    std::vector<std::string> pinged;
    std::vector<ChangeCall> changes;
    std::vector<std::string> questions;
    std::vector<std::string> boxes;
    // Filled by the replaced change function, unlike formReports, which receives what the dialog
    // itself reports.
    std::vector<std::string> scannerReports;
    ReportRecorder formReports;

    // Declared after the fields its callbacks use, and before the driver that refers to it.
    // Members are destroyed in reverse order, so those fields outlive the dialog.
    TFormChangeIPAdd dialog;
    ChangeIPDialogDriver driver;
};

} // namespace

TEST_F(ChangeIPDialog, OpensOnTheModuleStepWithASortedScan)
{
    ASSERT_TRUE(driver.showAndWait());
    EXPECT_EQ(dialog.windowTitle(), "Change IP Address");
    EXPECT_GE(dialog.width(), 600);
    EXPECT_GE(dialog.height(), 220);
    EXPECT_EQ(dialog.step(), 1);
    EXPECT_EQ(deviceScans, 1);
    const auto* list = driver.modules();
    // Sorted by MAC text: the two differ first at 0 against 1, which puts 0F before 10.
    EXPECT_EQ(driver.column(list, 0), (QStringList { "00-0B-2A-01-02-0F", "00-0B-2A-01-02-10" }));
    EXPECT_EQ(driver.column(list, 1), (QStringList { "192.168.16.100", "192.168.16.101" }));
    EXPECT_EQ(driver.column(list, 3), (QStringList { "2.10", "2.10" }));
    EXPECT_TRUE(driver.column(list, 5)[0].startsWith("FIRST"));
    // The three steps take one place inside the dialog.
    const QRect place = driver.control<QGroupBox>("ScanDeviceGB")->geometry();
    EXPECT_TRUE(dialog.rect().contains(place));
    // The groups share one rectangle, so going to another step does not move the content of the
    // dialog.
    for (const char* group : { "ScanNetBoardGB", "ChangeIPAddDeviceGB" })
        EXPECT_EQ(driver.control<QGroupBox>(group)->geometry(), place) << group;
    EXPECT_TRUE(pinged.empty());
    EXPECT_TRUE(changes.empty());
}

// Three modules that differ only at the end of their addresses stay apart,
// also in a large font: every column is as wide as its widest text.
TEST_F(ChangeIPDialog, ColumnsAreWideEnoughForTheirTexts)
{
    // Set before the dialog is shown, so the lists are filled with the large font already in use.
    dialog.setFont(QFont(dialog.font().family(), 16));
    answers = {
        { "192.168.116.101", moduleAnswer(0x65, "HALL-A") },
        { "192.168.116.102", moduleAnswer(0x66, "HALL-B") },
        { "192.168.116.103", moduleAnswer(0x67, "HALL-C") },
    };
    // The names and addresses have different lengths, so a column fitted to the first row alone
    // could be too narrow for the other. Two adapters are also needed for the dialog to stop at
    // step 2.
    adapters = { adapter("enp0s31f6", "192.168.116.5"), adapter("wlp2s0", "10.200.100.5") };
    ASSERT_TRUE(driver.showAndWait());
    driver.clickRow(driver.modules(), "00-0B-2A-01-02-65");
    ASSERT_EQ(dialog.step(), 2);
    for (const QTreeWidget* list : { driver.modules(), driver.adapters() }) {
        const QFontMetrics fm(list->font());
        // The last column takes what is left of the list.
        for (int c = 0; c + 1 < list->columnCount(); ++c)
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                const QString cell = list->topLevelItem(row)->text(c);
                // Strictly greater: a column exactly as wide as its text would leave no room
                // around it.
                EXPECT_GT(list->columnWidth(c), fm.horizontalAdvance(cell))
                    << list->objectName().toStdString() << " column " << c << ": " << cell.toStdString();
            }
    }
}

// Each step's buttons and group answer their own letter from the keyboard.
TEST_F(ChangeIPDialog, EveryStepHasItsMnemonics)
{
    // With one adapter the dialog would skip step 2, and its mnemonics would not be checked.
    adapters = { adapter("pc0", "192.168.16.5"), adapter("pc1", "10.0.0.5") };
    ASSERT_TRUE(driver.showAndWait());
    EXPECT_EQ(ruvo::testing::withoutMnemonics(dialog), QStringList {});
    EXPECT_EQ(ruvo::testing::clashingMnemonics(dialog), QStringList {});
    driver.clickRow(driver.modules(), "00-0B-2A-01-02-0F");
    ASSERT_EQ(dialog.step(), 2);
    EXPECT_EQ(ruvo::testing::clashingMnemonics(dialog), QStringList {});
    driver.clickRow(driver.adapters(), "pc0");
    ASSERT_EQ(dialog.step(), 3);
    EXPECT_EQ(ruvo::testing::clashingMnemonics(dialog), QStringList {});
}

// A screen reader names every control of every step, each with a name of its own.
TEST_F(ChangeIPDialog, EveryControlHasItsOwnAccessibleName)
{
    adapters = { adapter("pc0", "192.168.16.5"), adapter("pc1", "10.0.0.5") };
    ASSERT_TRUE(driver.showAndWait());
    EXPECT_EQ(ruvo::testing::accessibleNameProblems(dialog), QStringList {});
    EXPECT_EQ(ruvo::testing::accessibleNameOf(driver.edit(0)), "New IP address, byte 1");
    // The name drops the space at the end of the caption, while the check after it makes sure the
    // label keeps that space.
    EXPECT_EQ(ruvo::testing::accessibleNameOf(driver.control<QLabel>("Label4")),
        "IP Address will be changed only if there is no active TCP/IP connection.");
    EXPECT_EQ(driver.control<QLabel>("Label4")->text(),
        "IP Address will be changed only if there is no active TCP/IP connection. ")
        << "the visible text stays";
}

// At a large desktop font nothing of a step is cut: every caption and the
// proposal's numbers have their room.
TEST_F(ChangeIPDialog, ALargeFontCutsNothing)
{
    // The font belongs to the whole application, so it is put back at the end for the tests that
    // follow.
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(13);
    QApplication::setFont(large);
    {
        // A dialog of its own, because the fixture's was built before the font changed. The inner
        // block destroys it before the old font returns.
        TFormChangeIPAdd big;
        big.setNetwork(network());
        ChangeIPDialogDriver bigDriver(big);
        adapters = { adapter("pc0", "192.168.16.5"), adapter("pc1", "10.0.0.5") };
        ASSERT_TRUE(bigDriver.showAndWait());
        EXPECT_EQ(ruvo::testing::cutTexts(big), QStringList {}) << "step 1";
        bigDriver.clickRow(bigDriver.modules(), "00-0B-2A-01-02-0F");
        ASSERT_EQ(big.step(), 2);
        EXPECT_EQ(ruvo::testing::cutTexts(big), QStringList {}) << "step 2";
        bigDriver.clickRow(bigDriver.adapters(), "pc0");
        ASSERT_EQ(big.step(), 3);
        // The proposal ends in a question mark; three digits are the most a byte of an address
        // needs, so this is the text the field must have room for.
        bigDriver.edit(3)->setText(QStringLiteral("255"));
        QApplication::processEvents();
        EXPECT_EQ(ruvo::testing::cutTexts(big), QStringList {}) << "step 3";
    }
    QApplication::setFont(before);
}

// The keyboard's ways through the dialog: Enter on a list picks its current row
// (and nothing else), Enter in the address presses the change, and Close closes.
TEST_F(ChangeIPDialog, EnterPicksTheRowAndCloseCloses)
{
    adapters = { adapter("pc0", "192.168.16.5"), adapter("pc1", "10.0.0.5") };
    ASSERT_TRUE(driver.showAndWait());
    // Key events need a focused widget, and a widget gets the focus only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTreeWidget* modules = driver.modules();
    modules->setFocus();
    // Row 1 of the sorted list is the module ending in 10, which the recorded change must name
    // further down.
    modules->setCurrentItem(modules->topLevelItem(1));
    QTest::keyClick(modules, Qt::Key_Return);
    EXPECT_EQ(dialog.step(), 2);
    EXPECT_EQ(deviceScans, 1) << "Enter pressed no other button";
    // A double click picks a row too (the window system sends press, release,
    // double click, release).
    dialog.hide();
    // Showing the dialog again starts over at step 1 with a new scan, so the rows are looked up
    // afresh for the mouse.
    ASSERT_TRUE(driver.showAndWait());
    ASSERT_EQ(dialog.step(), 1);
    const QPoint second = modules->visualItemRect(modules->topLevelItem(1)).center();
    QTest::mouseClick(modules->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(modules->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseRelease(modules->viewport(), Qt::LeftButton, {}, second);
    QApplication::processEvents();
    // The second half of the double click must not carry the dialog past the adapter step.
    EXPECT_EQ(dialog.step(), 2);
    QTreeWidget* boards = driver.adapters();
    boards->setFocus();
    // Looked up by name, so the test does not depend on where the sorting puts pc1.
    boards->setCurrentItem(boards->findItems("pc1", Qt::MatchExactly).first());
    // The keypad's Enter this time, where the module list got Return; both have to pick the row.
    QTest::keyClick(boards, Qt::Key_Enter);
    ASSERT_EQ(dialog.step(), 3);
    EXPECT_EQ(driver.edits(), (QStringList { "10", "0", "0", "?" }));

    driver.edit(3)->setFocus();
    driver.typeLastNumber("77");
    // Stands for a click on the change button, so the click helper, with whatever waiting it does,
    // is not used here and the test waits for the scan itself.
    QTest::keyClick(driver.edit(3), Qt::Key_Return);
    // The change goes out after the discovery that judges the new address.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog.scanning(); }, 10000));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].mac, "00-0B-2A-01-02-10");
    EXPECT_EQ(changes[0].address, "10.0.0.77");

    auto* close = driver.control<QPushButton>("CloseB");
    EXPECT_TRUE(close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ChangeIPDialog, CompareIsPlainCharacterOrderOfTheFirstColumn)
{
    struct Case {
        const char* first;
        const char* second;
        int expected;
    };
    // Digits are compared as characters, not as numbers: eth10 and eth9 first differ at 1 against
    // 9, so eth10 comes first.
    const Case cases[] = {
        { "00-0B-2A-01-02-0F", "00-0B-2A-01-02-10", -1 },
        { "00-0B-2A-01-02-10", "00-0B-2A-01-02-0F", 1 },
        { "pc0", "pc0", 0 },
        { "Pc1", "pc0", -1 }, // upper case sorts before lower case
        { "eth10", "eth9", -1 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TFormChangeIPAdd::ScanVarnokDevicesListVCompare(c.first, c.second), c.expected) << c.first;
        EXPECT_EQ(TFormChangeIPAdd::ScanNetworkBoardListVCompare(c.first, c.second), c.expected) << c.first;
    }
}

TEST_F(ChangeIPDialog, OneAdapterGoesStraightToTheAddressStep)
{
    reachAddressStep("00-0B-2A-01-02-0F");
    EXPECT_EQ(driver.control<QLabel>("MACAddress_Label")->text(), "00-0B-2A-01-02-0F");
    EXPECT_EQ(driver.edits(), (QStringList { "192", "168", "16", "?" }));
    // The step was skipped, but its only adapter is selected all the same.
    EXPECT_EQ(driver.adapters()->selectedItems().size(), 1);
}

// No adapter at all stops at step 2 as well, with an empty list; only exactly one adapter lets the
// dialog skip it.
TEST_F(ChangeIPDialog, SeveralAdaptersOrNoneShowTheAdapterStep)
{
    struct Case {
        std::vector<InterfaceAddress> adapters;
        QStringList names;
    };
    const Case cases[] = {
        { { adapter("pc1", "10.0.0.5"), adapter("pc0", "192.168.16.5") }, { "pc0", "pc1" } },
        { {}, {} },
    };
    for (const auto& c : cases) {
        adapters = c.adapters;
        ASSERT_TRUE(driver.showAndWait());
        driver.clickRow(driver.modules(), "00-0B-2A-01-02-10");
        EXPECT_EQ(dialog.step(), 2);
        EXPECT_EQ(driver.column(driver.adapters(), 0), c.names);
        // Hiding ends the pass, so the next showing starts at step 1 with the next set of
        // adapters.
        dialog.hide();
    }
}

TEST_F(ChangeIPDialog, TheAdapterChosenGivesTheProposalAndTheMask)
{
    adapters = { adapter("pc0", "192.168.16.5"), adapter("pc1", "10.0.0.5") };
    reachAddressStep("00-0B-2A-01-02-0F", "pc1");
    // A class A adapter: the proposal still keeps three numbers.
    EXPECT_EQ(driver.edits(), (QStringList { "10", "0", "0", "?" }));
    driver.typeLastNumber("77");
    driver.clickChange();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].board, "pc1");
    EXPECT_EQ(changes[0].mask, (std::array<std::uint8_t, 4> { 255, 0, 0, 0 }));
    EXPECT_EQ(changes[0].address, "10.0.0.77");
    EXPECT_EQ(changes[0].mac, "00-0B-2A-01-02-0F");
}

TEST_F(ChangeIPDialog, EveryClickOnTheModuleListRescansTheAdapters)
{
    ASSERT_TRUE(driver.showAndWait());
    // The click selects no module but still scans the adapters, which is why the count is 1 while
    // the step stays at 1.
    driver.clickRow(driver.modules(), {}); // below the rows: nothing selected
    EXPECT_EQ(boardScans, 1);
    EXPECT_EQ(dialog.step(), 1);
    EXPECT_EQ(driver.column(driver.adapters(), 0), (QStringList { "pc0" }));
    driver.clickRow(driver.modules(), "00-0B-2A-01-02-10");
    EXPECT_EQ(boardScans, 2);
    EXPECT_EQ(dialog.step(), 3);
}

// The question mark left in the last field stops the change before anything is pinged or sent, and
// the dialog stays usable.
TEST_F(ChangeIPDialog, ALastNumberStillUnknownDoesNothing)
{
    reachAddressStep("00-0B-2A-01-02-0F");
    driver.clickChange();
    EXPECT_TRUE(pinged.empty());
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(dialog.step(), 3);
    EXPECT_TRUE(driver.changeButton()->isEnabled());
}

TEST_F(ChangeIPDialog, ASuccessfulChangeReturnsToAFreshScan)
{
    reachAddressStep("00-0B-2A-01-02-10");
    driver.typeLastNumber("77");
    driver.clickChange();
    // Pinged exactly once, with the full address put together from the four fields.
    EXPECT_EQ(pinged, (std::vector<std::string> { "192.168.16.77" }));
    EXPECT_TRUE(questions.empty()) << "nothing answered the ping";
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].mac, "00-0B-2A-01-02-10");
    EXPECT_EQ(changes[0].board, "pc0");
    EXPECT_EQ(changes[0].mask, (std::array<std::uint8_t, 4> { 255, 255, 255, 0 }));
    EXPECT_EQ(dialog.step(), 1);
    // The step goes back to 1 before the rescan is done, so the scans and rows are counted only
    // after waiting.
    ASSERT_TRUE(driver.waitForScan());
    EXPECT_EQ(deviceScans, 3) << "the scan on showing, the discovery just before the change, the rescan";
    EXPECT_EQ(driver.modules()->topLevelItemCount(), 2);
    EXPECT_TRUE(driver.changeButton()->isEnabled());
    EXPECT_TRUE(driver.backButton()->isEnabled());
    EXPECT_TRUE(formReports.reports.empty());
}

TEST_F(ChangeIPDialog, AnAddressInUseIsChangedOnlyAfterYes)
{
    addressAnswers = true;
    // No comes first: it leaves the dialog on step 3 without a change, and the pass with Yes then
    // starts from a newly shown dialog.
    for (bool yes : { false, true }) {
        answerYes = yes;
        questions.clear();
        changes.clear();
        reachAddressStep("00-0B-2A-01-02-0F");
        // No entry in answers has this address, so the address check lets it through and the ping
        // alone raises the question.
        driver.typeLastNumber("150"); // a device that is no module answers the ping there
        driver.clickChange();
        EXPECT_EQ(questions,
            (std::vector<std::string> {
                "Warning: This IP Address is already used in your network. Do you really want to change it?" }));
        EXPECT_EQ(changes.size(), yes ? 1u : 0u);
        EXPECT_EQ(dialog.step(), yes ? 1 : 3);
        ASSERT_TRUE(driver.waitForScan());
        EXPECT_TRUE(driver.changeButton()->isEnabled());
        EXPECT_TRUE(driver.backButton()->isEnabled());
        dialog.hide();
    }
}

TEST_F(ChangeIPDialog, AFailedChangeStaysOnTheAddressStepWithWorkingButtons)
{
    struct Case {
        QString last;
        bool sendSucceeds;
        std::vector<std::string> scannerReports;
        std::string box; // the reason is shown, not only logged
    };
    // The first three rows fail on the text of the address although sendSucceeds is true; the last
    // has a sound address and fails on sending. The box names the reason in each case, while the
    // report is the same for all.
    const Case cases[] = {
        { "300", true, { "IP Address bad format : 192.168.16.300" }, "Error: IP Address bad format : 192.168.16.300" },
        { "", true, { "IP Address bad format : 192.168.16." }, "Error: IP Address bad format : 192.168.16." },
        { "x", true, { "IP Address bad format : 192.168.16.x" }, "Error: IP Address bad format : 192.168.16.x" },
        { "77", false, {}, "Error: The address change could not be sent." },
    };
    for (const auto& c : cases) {
        changeSucceeds = c.sendSucceeds;
        scannerReports.clear();
        formReports.reports.clear();
        boxes.clear();
        reachAddressStep("00-0B-2A-01-02-0F");
        driver.typeLastNumber(c.last);
        driver.clickChange();
        EXPECT_EQ(scannerReports, c.scannerReports) << c.last.toStdString();
        EXPECT_EQ(boxes, std::vector<std::string> { c.box });
        ASSERT_EQ(formReports.reports.size(), 1u);
        const auto& r = formReports.reports[0];
        EXPECT_EQ(r.message, "changeIPAdd failed");
        EXPECT_EQ(r.function, "TFormChangeIPAdd::ChangeIPAddDeviceBClick");
        EXPECT_EQ(r.level, -1);
        EXPECT_EQ(r.outputs, 255);
        // The dialog stays where the user can correct the number, instead of going back to the
        // module list as it does after a success.
        EXPECT_EQ(dialog.step(), 3);
        // A sound address text is sent after a discovery; nothing scans after a failure.
        EXPECT_EQ(deviceScans, c.last == "77" ? 2 : 1) << "no rescan after a failure";
        EXPECT_TRUE(driver.changeButton()->isEnabled());
        EXPECT_TRUE(driver.backButton()->isEnabled());
        dialog.hide();
        // The count is compared per pass: one scan for showing the dialog, and for 77 a second one
        // before sending.
        deviceScans = 0;
    }
}

TEST_F(ChangeIPDialog, BackScansAgainAndTheRowsPointToTheNewRecords)
{
    reachAddressStep("00-0B-2A-01-02-0F");
    // Going back replaces the scanner's records, so a row still tied to an old record would lead
    // to the wrong module or to none.
    QTest::mouseClick(driver.backButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.step(), 1);
    ASSERT_TRUE(driver.waitForScan());
    EXPECT_EQ(deviceScans, 2);
    // Rows of the new list lead to the right module again.
    driver.clickRow(driver.modules(), "00-0B-2A-01-02-10");
    EXPECT_EQ(driver.control<QLabel>("MACAddress_Label")->text(), "00-0B-2A-01-02-10");
}

// These addresses are refused without a question. All four are judged before the ping, so neither
// a ping nor a change may be recorded.
TEST_F(ChangeIPDialog, AnAddressAModuleCannotTakeIsRefusedInABox)
{
    const struct {
        const char* last;
        const char* box;
    } cases[] = {
        { "101", "Error: The address was not changed: another module answers at 192.168.16.101: 00-0B-2A-01-02-10." },
        { "255", "Error: The address was not changed: 192.168.16.255 is the broadcast address of 192.168.16.0/24." },
        { "0", "Error: The address was not changed: 192.168.16.0 is the network address of 192.168.16.0/24." },
        { "5", "Error: The address was not changed: 192.168.16.5 is an address of this computer (pc0)." },
    };
    // Each pass ends by hiding the dialog, because a refusal leaves it on step 3 and the next row
    // has to begin at the module list.
    for (const auto& c : cases) {
        boxes.clear();
        reachAddressStep("00-0B-2A-01-02-0F");
        driver.typeLastNumber(c.last);
        driver.clickChange();
        EXPECT_EQ(boxes, std::vector<std::string> { c.box });
        EXPECT_TRUE(changes.empty()) << c.last;
        EXPECT_TRUE(pinged.empty()) << c.last;
        EXPECT_EQ(dialog.step(), 3);
        EXPECT_TRUE(driver.changeButton()->isEnabled());
        EXPECT_TRUE(driver.backButton()->isEnabled());
        dialog.hide();
    }
}

TEST_F(ChangeIPDialog, AnUnreachableSubnetIsChangedOnlyAfterYes)
{
    // The adapter's real mask is /25: .200 lies outside it, whatever the class mask the dialog sends.
    adapters[0].netmask.sin_addr.s_addr = htonl(0xFFFFFF80);
    for (bool yes : { false, true }) {
        answerYes = yes;
        questions.clear();
        changes.clear();
        reachAddressStep("00-0B-2A-01-02-0F");
        driver.typeLastNumber("200");
        driver.clickChange();
        EXPECT_EQ(questions,
            (std::vector<std::string> { "Warning: the module will not be reachable from here: 192.168.16.200 is not a "
                                        "host of the subnet of this computer's adapter pc0 (192.168.16.0/25).\nChange "
                                        "the address all the same?" }));
        // With No the change function is not called at all; with Yes it is called once.
        EXPECT_EQ(changes.size(), yes ? 1u : 0u);
        dialog.hide();
    }
}

TEST_F(ChangeIPDialog, AModuleAnotherRunHoldsIsNotChanged)
{
    // A second holder inside the test's own process, under another program's name; the PID in the
    // expected box is therefore this process's own.
    ModuleLocks other("ruvo-fleet");
    // The key is built from the MAC address of the module picked below. The lock must be held
    // before the change is pressed, or the dialog would simply go ahead.
    ASSERT_TRUE(other.take(moduleMacKey({ 0x00, 0x0B, 0x2A, 0x01, 0x02, 0x0F }), "00-0B-2A-01-02-0F").taken);
    reachAddressStep("00-0B-2A-01-02-0F");
    driver.typeLastNumber("77");
    driver.clickChange();
    EXPECT_EQ(boxes,
        (std::vector<std::string> { "Error: The address was not changed: the module is in use by ruvo-fleet (PID "
            + std::to_string(::getpid()) + ") on this computer: one run per module at a time." }));
    EXPECT_TRUE(changes.empty());
    // Gives the module back while the dialog still stands on step 3 with 77 typed in.
    other.releaseAll();
    // Let go, the module moves.
    boxes.clear();
    // No retyping is needed: the refusal kept the step and the number, so the same click now goes
    // through.
    driver.clickChange();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(changes.size(), 1u);
}
