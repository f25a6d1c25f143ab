// The scan devices dialog without a network: the scan is replaced by answers
// fed straight into the scanner's decoder.
#include "discovery/scanform/devicerow.h"
#include "discovery/scanform/scanform.h"
#include "testsupport.h"
#include "../common/formchecks.h"
#include "../common/qtprint.h"

#include <QAccessible>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ruvo;
using namespace ruvo::discovery;
using namespace ruvo::discovery::testing;

namespace {

ByteBuffer macOf(std::uint8_t last) { return { 0x00, 0x0B, 0x2A, 0x00, 0x00, last }; }

class ScanDialog : public ::testing::Test {
protected:
    ScanDialog()
        : scanner(500, ScannerSettings::setbench())
        , dialog(ScanFormOptions::setbench(), scanner, &owner)
    {
        owner.move(200, 100);
        owner.resize(400, 300);
        owner.show();
        // Runs on the dialog's worker thread; with `hold` set it waits for
        // `release` (or 3 s, so a dialog that blocks on it is seen, not hung).
        dialog.setScanFunction([this](VRKCScanVarnokDevice& s) {
            ++scans;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (hold && !release && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            for (const auto& [source, items] : answers)
                s.receiveUDP_IPData(items, source);
        });
        dialog.setPickFunction([this](const VRKCVarnokDevice& d) { picked.push_back(d.ipAddress); });
        list = dialog.findChild<QTreeWidget*>(QStringLiteral("LVDevices"));
    }

    // Shows the dialog and waits for the scan that every showing starts.
    void showAndWait()
    {
        QSignalSpy finished(&dialog, &TScanUDPForm::scanFinished);
        dialog.show();
        ASSERT_TRUE(finished.wait(2000));
    }

    QStringList column(int c) const
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(c);
        return out;
    }

    QMainWindow owner;
    VRKCScanVarnokDevice scanner;
    TScanUDPForm dialog;
    QTreeWidget* list = nullptr;
    std::vector<std::pair<std::string, ByteBuffer>> answers;
    std::vector<std::string> picked;
    std::atomic<int> scans { 0 };
    std::atomic<bool> hold { false };
    std::atomic<bool> release { false };
};

TEST_F(ScanDialog, ShowingScansAndListsByMacWhateverTheAnswerOrder)
{
    answers = {
        { "192.168.16.9", moduleItems({ 0, 1, 0, 2 }, macOf(0x09), { 1, 0, 2, 10 }, "Nine") },
        { "192.168.16.2", moduleItems({ 0, 8, 0, 2 }, macOf(0x02), { 0, 3, 0, 9 }, "Two") },
    };
    showAndWait();
    EXPECT_EQ(scans.load(), 1);
    EXPECT_EQ(dialog.pos(), owner.pos() + QPoint(10, 40));
    EXPECT_EQ(column(0), (QStringList { "00-0B-2A-00-00-02", "00-0B-2A-00-00-09" }));
    EXPECT_EQ(column(1), (QStringList { "192.168.16.2", "192.168.16.9" }));
    EXPECT_EQ(column(2), (QStringList { "8.2", "1.2" }));
    // The name ends at its first zero byte.
    EXPECT_EQ(column(5), (QStringList { "Two", "Nine" }));
    // Whole MAC and IP addresses fit their columns.
    const QFontMetrics fm(list->font());
    EXPECT_GT(list->columnWidth(0), fm.horizontalAdvance(column(0)[0]));
    EXPECT_GT(list->columnWidth(1), fm.horizontalAdvance("255.255.255.255"));
    // The name takes the rest of the list's width, and no more.
    int widths = 0;
    for (int c = 0; c < list->columnCount(); ++c)
        widths += list->columnWidth(c);
    EXPECT_LE(widths, list->viewport()->width());
    EXPECT_GE(widths, list->viewport()->width() - 30);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("LStateUDP"))->text(), QStringLiteral("Scan finished"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("LIPScan"))->text(), QStringLiteral("255.255.255.255"));
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("BScan"))->isEnabled());

    // "Scan" again rebuilds the rows from the scanner's records, in order.
    answers.push_back({ "192.168.16.5", moduleItems({ 0, 8, 0, 0 }, macOf(0x05), { 1, 0, 2, 10 }, "Five") });
    QSignalSpy finished(&dialog, &TScanUDPForm::scanFinished);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BScan")), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_EQ(scans.load(), 2);
    EXPECT_EQ(column(0),
        (QStringList { "00-0B-2A-00-00-02", "00-0B-2A-00-00-05", "00-0B-2A-00-00-09" }));
}

TEST_F(ScanDialog, ProcessingShowsAtOnceAndTheDialogAnswersWhileTheScanRuns)
{
    answers = { { "192.168.16.9", moduleItems({ 0, 1, 0, 2 }, macOf(0x09), { 1, 0, 2, 10 }, "Nine") } };
    showAndWait();
    hold = true;
    QSignalSpy finished(&dialog, &TScanUDPForm::scanFinished);
    auto* scan = dialog.findChild<QPushButton*>(QStringLiteral("BScan"));
    QTest::mouseClick(scan, Qt::LeftButton);

    // A rescan empties the list at once: only the "Processing..." row stands,
    // and it leads to no record.
    EXPECT_EQ(column(0), QStringList { "Processing..." });
    EXPECT_EQ(TScanUDPForm::recordOf(list->topLevelItem(0)), nullptr);
    EXPECT_FALSE(scan->isEnabled());
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("LStateUDP"))->text(), QStringLiteral("Start scanning..."));
    // The window thread is free: a timer fires and a click is handled while the scan waits.
    bool answeredDuringScan = false;
    QTimer::singleShot(20, &dialog, [&] { answeredDuringScan = dialog.scanning(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answeredDuringScan; }, 1000));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    EXPECT_TRUE(picked.empty());
    EXPECT_TRUE(dialog.scanning());

    // Closed and shown again during the scan: "Processing..." again, and the
    // scan under way fills the list; no second scan is started.
    dialog.close();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    dialog.show();
    EXPECT_EQ(column(0), QStringList { "Processing..." });
    release = true;
    ASSERT_TRUE(finished.wait(3000));
    EXPECT_EQ(scans.load(), 2);
    EXPECT_EQ(column(0), QStringList { "00-0B-2A-00-00-09" });
    EXPECT_EQ(TScanUDPForm::recordOf(list->topLevelItem(0)), scanner.deviceList().front().get());
    EXPECT_TRUE(scan->isEnabled());
}

// A dialog that goes while its scan still runs waits for the worker, and the
// worker's records never reach it or the scanner.
TEST(ScanDialogLifetime, ClosingTheProgramDuringAScanLeavesNothingBehind)
{
    VRKCScanVarnokDevice scanner(500, ScannerSettings::setbench());
    std::atomic<bool> entered { false };
    {
        TScanUDPForm dialog(ScanFormOptions::setbench(), scanner, nullptr);
        dialog.setScanFunction([&](VRKCScanVarnokDevice& s) {
            entered = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            s.receiveUDP_IPData(moduleItems({ 0, 1, 0, 2 }, macOf(0x09), { 1, 0, 2, 10 }, "Nine"), "192.168.16.9");
        });
        dialog.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return entered.load(); }, 2000));
    }
    QTest::qWait(50); // a result would be handed over here
    EXPECT_TRUE(scanner.deviceList().empty());
}

TEST_F(ScanDialog, ClickOnARowHandsOverItsRecordAndEmptySpaceDoesNothing)
{
    answers = { { "192.168.16.9", moduleItems({ 0, 2, 0, 0 }, macOf(0x09), { 1, 0, 2, 10 }, "Nine") } };
    showAndWait();
    const QRect below = list->visualItemRect(list->topLevelItem(0)).translated(0, 60);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below.center());
    EXPECT_TRUE(picked.empty());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    EXPECT_EQ(picked, (std::vector<std::string> { "192.168.16.9" }));
    EXPECT_EQ(TScanUDPForm::recordOf(list->topLevelItem(0)), scanner.deviceList().front().get());
}

// The keyboard's way to a pick: Enter on the selected row. Enter picks nothing
// else (no rescan, no close) when no row is selected; a double click picks once.
TEST_F(ScanDialog, EnterOnTheSelectedRowOrADoubleClickPicksIt)
{
    answers = { { "192.168.16.9", moduleItems({ 0, 8, 0, 0 }, macOf(0x09), { 1, 0, 2, 10 }, "Nine") },
        { "192.168.16.2", moduleItems({ 0, 8, 0, 0 }, macOf(0x02), { 1, 0, 2, 10 }, "Two") } };
    showAndWait();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(picked.empty());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(scans.load(), 1);

    QTest::keyClick(list, Qt::Key_Down); // selects the first row
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Enter);
    EXPECT_EQ(picked, (std::vector<std::string> { "192.168.16.9" }));

    // As the window system delivers it: press, release, press, release.
    picked.clear();
    const QPoint row = list->viewport()->mapTo(&dialog, list->visualItemRect(list->topLevelItem(0)).center());
    QTest::mouseDClick(dialog.windowHandle(), Qt::LeftButton, {}, row);
    EXPECT_EQ(picked, (std::vector<std::string> { "192.168.16.2" }));
    EXPECT_EQ(scans.load(), 1);
}

TEST_F(ScanDialog, CloseButtonClosesAsTheTitleBarDoes)
{
    answers = { { "192.168.16.9", moduleItems({ 0, 8, 0, 0 }, macOf(0x09), { 1, 0, 2, 10 }, "Nine") } };
    bool closed = false;
    dialog.setCloseFunction([&] { closed = true; });
    showAndWait();
    auto* close = dialog.findChild<QPushButton*>(QStringLiteral("BClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(ruvo::testing::withoutMnemonics(dialog), QStringList {});
    EXPECT_EQ(ruvo::testing::clashingMnemonics(dialog), QStringList {});
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_TRUE(picked.empty());
}

// A screen reader names every control, and reads a cell without the blanks a
// module pads its name with, while the cell shows the name as it came.
TEST_F(ScanDialog, AScreenReaderNamesEveryControlAndReadsCellsWithoutPadding)
{
    answers = { { "192.168.16.9", moduleItems({ 0, 8, 0, 0 }, macOf(0x09), { 1, 0, 2, 10 }, "Pump 3          ") } };
    showAndWait();
    EXPECT_EQ(ruvo::testing::accessibleNameProblems(dialog), QStringList {});
    EXPECT_EQ(column(5), QStringList { "Pump 3          " });
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(face, nullptr);
    // The list's children are its column headers, then the cells row by row.
    // (once the list has laid out its rows)
    ASSERT_TRUE(QTest::qWaitFor([&] { return face->childCount() == 2 * list->columnCount(); }, 1000));
    QAccessibleInterface* cell = face->child(list->columnCount() + 5);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->role(), QAccessible::TreeItem);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("Pump 3"));

    const struct {
        QString shown;
        QString read;
    } cases[] = {
        { QStringLiteral("Pump 3          "), QStringLiteral("Pump 3") },
        { QStringLiteral("  0x50 (80) "), QStringLiteral("0x50 (80)") },
        { QStringLiteral("Relay") + QChar(0) + QStringLiteral("junk"), QStringLiteral("Relay") },
        { QStringLiteral("                "), QString() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceRow::accessibleText(c.shown), c.read) << c.shown.toStdString();
}

TEST_F(ScanDialog, ClosingEmptiesTheListButTheScannerKeepsItsRecords)
{
    answers = { { "192.168.16.9", moduleItems({ 0, 8, 0, 0 }, macOf(0x09), { 1, 0, 2, 10 }, "Nine") } };
    bool closed = false;
    dialog.setCloseFunction([&] { closed = true; });
    showAndWait();
    dialog.close();
    EXPECT_TRUE(closed);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(scanner.deviceList().size(), 1u);
}

TEST(ScanDialogOrder, CompareIsPlainCharacterOrder)
{
    struct Case {
        const char* first;
        const char* second;
        int expected;
    };
    for (const Case& c : { Case { "00-0B-2A-00-00-09", "00-0B-2A-00-00-02", 1 },
             Case { "00-0B-2A-00-00-02", "00-0B-2A-00-00-09", -1 }, Case { "AA", "AA", 0 },
             Case { "0A", "09", 1 }, Case { "a0", "B0", 1 } })
        EXPECT_EQ(TScanUDPForm::LVDevicesCompare(QString::fromLatin1(c.first), QString::fromLatin1(c.second)),
            c.expected)
            << c.first << " vs " << c.second;
}

} // namespace
