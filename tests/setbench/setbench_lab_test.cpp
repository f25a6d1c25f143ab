// Setbench's real window on the offscreen platform against virtual modules in
// the lab: one lab for the whole suite, with modules of every model the window
// serves, one it refuses, and one whose answers carry an unknown variable.
#include "common/runcontrol/modulelock.h"
#include "discovery/scanform/scanform.h"
#include "framecheck.h"
#include "protocol/requests.h"
#include "setbench/addressguard.h"
#include "windowdriver.h"
#include "windowlab.h"
#include "../common/qtprint.h"

#include <QPlainTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::setbench;
using namespace ruvo::setbench::testing;

namespace {

const QString kDb = QStringLiteral("192.168.16.100");
const QString kBox = QStringLiteral("192.168.16.101");
const QString kOther = QStringLiteral("192.168.16.102");
const QString kReduced = QStringLiteral("192.168.16.103");
const QString kUnknownVar = QStringLiteral("192.168.16.104");
const QString kSplit = QStringLiteral("192.168.16.105");

class SetbenchLab : public WindowLab {
protected:
    static void SetUpTestSuite()
    {
        // MAC addresses in another order than the addresses, so the scan list's order shows.
        startLab({ //
            "--ip", kDb.toStdString(), "--type", "db", "--fw", "3.4", "--hw", "1.2", "--name", "Bench DB", "--mac",
            "00-0B-2A-00-00-09", "--ad", "65535,32768,0,0,0", "--tcp-timeout", "60", //
            "--ip", kBox.toStdString(), "--type", "box", "--fw", "3.9", "--hw", "none", "--mac", "00-0B-2A-00-00-02",
            "--supply", "24", "--threshold", "2.25", "--warnings", "0x15", //
            "--ip", kOther.toStdString(), "--type", "2.0", "--mac", "00-0B-2A-00-00-05", //
            "--ip", kReduced.toStdString(), "--type", "db-reduced", "--mac", "00-0B-2A-00-00-07", //
            "--ip", kUnknownVar.toStdString(), "--type", "db", "--fault", "unknownvar", "--mac", "00-0B-2A-00-00-08", //
            "--ip", kSplit.toStdString(), "--type", "box", "--fault", "split", "--fw", "3.9", "--hw", "none", "--mac",
            "00-0B-2A-00-00-01" });
    }

    // Clicks `button` and returns the frame it sent (empty when none), after its answer was shown.
    ByteBuffer sendOf(WindowDriver& d, const char* button, bool answered = true)
    {
        const std::size_t before = d.sent.size();
        d.click(button);
        // An address change goes out after the discovery that checks it.
        EXPECT_TRUE(QTest::qWaitFor([&d] { return !d.window->addressGuard().running(); }, 10000)) << button;
        if (d.sent.size() == before)
            return {};
        if (answered) {
            EXPECT_TRUE(d.waitAnswers(1)) << button;
        }
        return d.sent.back();
    }
};

TEST_F(SetbenchLab, DbModuleOnTheMainPortFillsThePageAndEachButtonSendsItsFrame)
{
    WindowDriver d;
    openMain(d, kDb);
    ASSERT_GE(d.sent.size(), 2u);
    EXPECT_EQ(d.sent[0], protocol::readActualSettingsRequest());
    EXPECT_EQ(d.sent[1], protocol::dbReadRequest());
    EXPECT_TRUE(d.visible("GBConfig"));
    EXPECT_FALSE(d.visible("GBInit"));
    EXPECT_TRUE(d.enabled("BClose"));
    EXPECT_FALSE(d.enabled("BOpen"));
    EXPECT_FALSE(d.action("MenuOpen")->isEnabled());
    EXPECT_EQ(d.text("LVersion"), "Ver HW 1.2 FW 3.4");
    // The module pads the name with spaces.
    EXPECT_EQ(d.text("NameMod_Edit"), "Bench DB        ");
    EXPECT_EQ(d.text("IP3_Edit"), "100");
    EXPECT_EQ(d.text("MAC5_Edit"), "09");
    // The module's 60 s stand in the field emptied by the connection.
    EXPECT_EQ(d.get<QSpinBox>("TimeEdit")->text(), "60");
    EXPECT_TRUE(d.visible("Ruvo_GB"));
    EXPECT_FALSE(d.visible("RuvoBOX_GB"));
    EXPECT_FALSE(d.visible("SupplyVoltL2"));
    EXPECT_FALSE(d.visible("VoltWarningReadB"));
    EXPECT_EQ(d.text("LAD_0Value"), "5.00");
    EXPECT_EQ(d.text("LAD_1Value"), "2.50");
    EXPECT_TRUE(d.enabled("LAD_4Value"));
    EXPECT_TRUE(d.visible("CBTC18"));

    // UART settings: 115200 with flow control; the answer shows it back.
    d.get<QComboBox>("BaudCB")->setCurrentIndex(5);
    d.get<QCheckBox>("CBFlowCtrl")->setChecked(true);
    EXPECT_EQ(sendOf(d, "ChangeBaudB"), writeFrame({ 0x16, 0x85 }));
    EXPECT_EQ(d.get<QComboBox>("BaudCB")->currentText(), "115200");

    // Time-out: 10 is raised to 30 after the error box; 0 is sent after Yes.
    d.get<QSpinBox>("TimeEdit")->setValue(10);
    EXPECT_EQ(sendOf(d, "ChangeTimeB"), writeFrame({ 0x14, 0x1E }));
    EXPECT_EQ(d.boxes.back().text, "Timeout must be > 30[s]");
    d.get<QSpinBox>("TimeEdit")->setValue(0);
    d.answers = { true };
    EXPECT_EQ(sendOf(d, "ChangeTimeB"), writeFrame({ 0x14, 0x00 }));
    EXPECT_EQ(d.get<QSpinBox>("TimeEdit")->value(), 0);
    d.get<QSpinBox>("TimeEdit")->setValue(0);
    d.answers = { false };
    EXPECT_EQ(sendOf(d, "ChangeTimeB"), ByteBuffer {});
    EXPECT_EQ(d.get<QSpinBox>("TimeEdit")->value(), 30);

    d.setText("NameMod_Edit", "ABC");
    EXPECT_EQ(sendOf(d, "ChangeNameModB"),
        writeFrame({ 0x15, 0x41, 0x42, 0x43, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
            0x20 }));

    // The module's own address and mask: sent as typed, decimal fields.
    d.setText("IP2_Edit", "016");
    EXPECT_EQ(sendOf(d, "ChangeIPB"), writeFrame({ 0x12, 192, 168, 16, 100 }));
    EXPECT_EQ(sendOf(d, "ChangeSubMaskB"), writeFrame({ 0x13, 255, 255, 255, 0 }));
    // A field outside 0..255 is refused with a message, nothing is sent.
    const std::size_t boxesBefore = d.boxes.size();
    d.setText("IP3_Edit", "300");
    EXPECT_EQ(sendOf(d, "ChangeIPB"), ByteBuffer {});
    ASSERT_EQ(d.boxes.size(), boxesBefore + 1);
    EXPECT_TRUE(d.boxes.back().text.contains("'300'"));
    d.setText("SubM1_Edit", "25x");
    EXPECT_EQ(sendOf(d, "ChangeSubMaskB"), ByteBuffer {});
    EXPECT_TRUE(d.boxes.back().text.contains("'25x'"));

    EXPECT_EQ(sendOf(d, "SaveSetB"), writeFrame({ 0x03 }));
    EXPECT_EQ(sendOf(d, "RestoreSetB"), writeFrame({ 0x04 }));
    EXPECT_EQ(sendOf(d, "RestoreFacSetB"), writeFrame({ 0x05 }));
    EXPECT_EQ(sendOf(d, "ADGetValueB"), readFrame({ 0x22, 0x23, 0x24, 0x25, 0x26 }));
    EXPECT_EQ(sendOf(d, "ReadIOB"), readFrame({ 0x20, 0x21, 0x27, 0x28, 0x29, 0x2A }));

    // Lines 1, 3 and 8 inputs, lines 2 and 4 high.
    for (const char* name : { "CBTC0", "CBTC1", "CBTC2", "CBTC3", "CBTC4", "CBTC5", "CBTC6", "CBTC7" })
        if (d.get<QCheckBox>(name)->isChecked())
            QTest::mouseClick(d.get<QCheckBox>(name), Qt::LeftButton);
    for (const char* name : { "CBTC0", "CBTC2", "CBTC7" })
        QTest::mouseClick(d.get<QCheckBox>(name), Qt::LeftButton);
    d.get<QCheckBox>("CBPC1")->setChecked(true);
    d.get<QCheckBox>("CBPC3")->setChecked(true);
    EXPECT_FALSE(d.enabled("CBPC0"));
    const ByteBuffer io = sendOf(d, "WriteIOB");
    ASSERT_EQ(io.size(), 20u);
    EXPECT_EQ(io[7], 0x85);
    EXPECT_EQ(io[9], 0x0A);

    // "Read actual settings" reads the settings, then the DB values again.
    const std::size_t sentBefore = d.sent.size();
    d.click("ReadSetB");
    ASSERT_TRUE(d.waitAnswers(2));
    ASSERT_EQ(d.sent.size(), sentBefore + 2);
    EXPECT_EQ(d.sent[sentBefore + 1], protocol::dbReadRequest());

    // The status bar names the module it is connected to.
    EXPECT_EQ(d.window->moduleText(), "Bench DB (192.168.16.100)");

    ASSERT_TRUE(d.close());
    EXPECT_EQ(d.window->statusText(), "Disconnected");
    EXPECT_EQ(d.window->moduleText(), "");
    EXPECT_TRUE(d.visible("GBInit"));
    EXPECT_FALSE(d.visible("GBConfig"));
    EXPECT_TRUE(d.enabled("BOpen"));
    EXPECT_FALSE(d.enabled("BClose"));
    // The fields keep what they showed.
    EXPECT_EQ(d.text("LVersion"), "Ver HW 1.2 FW 3.4");
}

// The address and mask fields are judged together against a discovery made
// at the click; a refusal or a No sends nothing.
TEST_F(SetbenchLab, AnAddressTheModuleCannotTakeIsRefusedInABox)
{
    WindowDriver d;
    openMain(d, kDb);
    const struct {
        const char* ip3;
        const char* mask3;
        const char* button;
        const char* box;
    } cases[] = {
        { "255", "0", "ChangeIPB", "The address was not changed: 192.168.16.255 is the broadcast address of 192.168.16.0/24." },
        { "101", "0", "ChangeIPB", "The address was not changed: another module answers at 192.168.16.101: 00-0B-2A-00-00-02." },
        { "5", "0", "ChangeIPB", "The address was not changed: 192.168.16.5 is an address of this computer (pc0)." },
        { "100", "252", "ChangeSubMaskB", "The address was not changed: 192.168.16.100 is the network address of 192.168.16.100/30." },
        // The module would leave this computer's subnet: asked, and No sends nothing.
        { "100", "248", "ChangeSubMaskB",
            "the module will not be reachable from here: no adapter of this computer is in its new subnet "
            "192.168.16.96/29.\nChange the address all the same?" },
    };
    for (const auto& c : cases) {
        d.boxes.clear();
        d.answers = { false };
        d.setText("IP3_Edit", QString::fromLatin1(c.ip3));
        d.setText("SubM3_Edit", QString::fromLatin1(c.mask3));
        EXPECT_EQ(sendOf(d, c.button), ByteBuffer {}) << c.box;
        ASSERT_EQ(d.boxes.size(), 1u) << c.box;
        EXPECT_EQ(d.boxes[0].text, QString::fromLatin1(c.box));
    }
    ASSERT_TRUE(d.close());
}

// From its first write a connection holds the module: no other run writes to it
// meanwhile, and while another run holds it Setbench sends nothing.
TEST_F(SetbenchLab, WritesHoldTheModuleUntilTheConnectionCloses)
{
    const std::string key = moduleAddressKey({ 192, 168, 16, 103 });
    WindowDriver d;
    openMain(d, kReduced);
    ModuleLocks other("ruvo-fleet");
    EXPECT_TRUE(other.take(key, "192.168.16.103").taken) << "reading holds nothing";
    d.setText("NameMod_Edit", "Held");
    EXPECT_EQ(sendOf(d, "ChangeNameModB", false), ByteBuffer {});
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].text,
        QStringLiteral("Nothing was sent: the module is in use by ruvo-fleet (PID %1) on this computer: one run per "
                       "module at a time.")
            .arg(::getpid()));
    other.releaseAll();

    EXPECT_NE(sendOf(d, "ChangeNameModB"), ByteBuffer {});
    EXPECT_FALSE(other.take(key, "192.168.16.103").taken);
    ASSERT_TRUE(d.close());
    EXPECT_TRUE(other.take(key, "192.168.16.103").taken);
}

TEST_F(SetbenchLab, BoxModuleShowsTheBoxGroupAndWritesThresholdAndOutputs)
{
    WindowDriver d;
    openMain(d, kBox);
    EXPECT_EQ(d.sent[1], protocol::boxReadRequest());
    EXPECT_FALSE(d.visible("Ruvo_GB"));
    EXPECT_TRUE(d.visible("RuvoBOX_GB"));
    EXPECT_TRUE(d.visible("SupplyVoltL2"));
    EXPECT_TRUE(d.visible("VoltWarningReadB"));
    EXPECT_EQ(d.text("LVersion"), "Ver FW 3.9");
    EXPECT_EQ(d.text("SupplyVoltL2"), "24.0 [V]");
    EXPECT_EQ(d.text("WarningL2"), " Temperature . Output current . Low voltage .");
    // 2.25 V: 22.5 rounds to even.
    EXPECT_EQ(d.get<QSlider>("AD_ThresholdTB")->value(), 22);
    EXPECT_TRUE(d.get<QCheckBox>("CBFat24")->isChecked());

    EXPECT_EQ(sendOf(d, "VoltWarningReadB"), readFrame({ 0x08, 0x07 }));
    EXPECT_EQ(sendOf(d, "Read_BoxB"),
        readFrame({ 0x20, 0x21, 0x23, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C,
            0x3D, 0x3E, 0x3F }));

    for (const char* name : { "Out0_StateCB", "Out1_StateCB", "OutE_StateCB", "OutF_StateCB" })
        d.get<QCheckBox>(name)->setChecked(false);
    d.get<QCheckBox>("Out0_StateCB")->setChecked(true);
    d.get<QCheckBox>("OutF_StateCB")->setChecked(true);
    d.get<QSlider>("AD_ThresholdTB")->setValue(25);
    EXPECT_EQ(sendOf(d, "Write_BoxB"), writeFrame({ 0x20, 0x00, 0x02, 0x80, 0x00, 0x21, 0x80, 0x01 }));
    // The module's answer puts 2.5 V back at 25.
    EXPECT_EQ(d.get<QSlider>("AD_ThresholdTB")->value(), 25);
    d.get<QSlider>("AD_ThresholdTB")->setValue(1);
    EXPECT_EQ(sendOf(d, "Write_BoxB"), writeFrame({ 0x20, 0x00, 0x00, 0x19, 0x99, 0x21, 0x80, 0x01 }));
    ASSERT_TRUE(d.close());
}

TEST_F(SetbenchLab, ReducedDbHidesItsMissingLinesAndFullDbShowsThemAgain)
{
    WindowDriver d;
    openMain(d, kReduced);
    EXPECT_FALSE(d.enabled("LAD_1Value"));
    EXPECT_FALSE(d.enabled("LAD_4Value"));
    EXPECT_TRUE(d.enabled("LAD_0Value"));
    for (const char* hidden : { "CBTC8", "CBPC11", "CBTC15", "CBPC18" })
        EXPECT_FALSE(d.visible(hidden)) << hidden;
    for (const char* shown : { "CBTC7", "CBTC12", "CBPC14" })
        EXPECT_TRUE(d.visible(shown)) << shown;
    ASSERT_TRUE(d.close());

    openMain(d, kDb);
    EXPECT_TRUE(d.enabled("LAD_1Value"));
    EXPECT_TRUE(d.visible("CBTC8"));
    EXPECT_TRUE(d.visible("CBPC18"));
    ASSERT_TRUE(d.close());
}

TEST_F(SetbenchLab, UnknownVariableStopsTheAnswerButKeepsEarlierItems)
{
    WindowDriver d;
    ASSERT_TRUE(d.open(kUnknownVar, MainPort));
    ASSERT_TRUE(d.waitAnswers(1));
    // The version came first and stands; the type behind the unknown id never arrived.
    EXPECT_EQ(d.text("LVersion"), "Ver HW 1.0 FW 2.10");
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].text, "Unknown variable");
    EXPECT_EQ(d.boxes[0].caption, "IP Packet error");
    EXPECT_EQ(d.sent.size(), 1u);
    // The model is not known: neither group shows.
    EXPECT_FALSE(d.visible("RuvoBOX_GB"));
    EXPECT_FALSE(d.visible("Ruvo_GB"));
    ASSERT_TRUE(d.close());
}

TEST_F(SetbenchLab, EachPortEntryOpensItsPageAndTheWebFilesPortIsProbedFirst)
{
    WindowDriver d;
    ASSERT_TRUE(d.open(kBox, SerialPort));
    EXPECT_TRUE(d.visible("GBRS232"));
    EXPECT_FALSE(d.visible("GBConfig"));
    EXPECT_TRUE(d.sent.empty());
    ASSERT_TRUE(d.close());

    ASSERT_TRUE(d.open(kBox, WebFilesPort));
    EXPECT_TRUE(d.visible("GBLoadFiles"));
    EXPECT_FALSE(d.visible("CBFat24"));
    EXPECT_FALSE(d.visible("BSaveInc"));
    // One datagram to port 7010 before the connection; its answer is not shown.
    ASSERT_EQ(d.sent.size(), 1u);
    EXPECT_EQ(d.sent[0], protocol::typeProbeRequest());
    EXPECT_FALSE(d.get<QCheckBox>("CBFat24")->isChecked());
    EXPECT_EQ(d.text("LVersion"), "");
    ASSERT_TRUE(d.close());

    // A leading zero is read as a decimal number.
    ASSERT_TRUE(d.open(QStringLiteral("192.168.16.101"), MainPort));
    ASSERT_TRUE(d.waitAnswers(2));
    // Switched to the UART entry, later variable answers are no longer shown.
    d.get<QComboBox>("CBPort")->setCurrentIndex(SerialPort);
    d.get<QComboBox>("BaudCB")->setCurrentIndex(0);
    d.click("ReadSetB");
    EXPECT_FALSE(d.waitAnswers(1, 1000));
    EXPECT_EQ(d.get<QComboBox>("BaudCB")->currentIndex(), 0);
    // They go to the UART terminal as raw bytes: the table's oldest lines are the
    // answer's function code 00 23.
    const QStringList table = d.get<QPlainTextEdit>("BinDecHexRXMemo")->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(table.size(), 2);
    EXPECT_EQ(table[table.size() - 1], "00000000\t0\t0x00\tNUL");
    EXPECT_EQ(table[table.size() - 2], "00100011\t35\t0x23\t#");
    ASSERT_TRUE(d.close());
}

TEST_F(SetbenchLab, HalfFrameFromTheTypeProbeDoesNotShiftTheNextConnection)
{
    WindowDriver d;
    // This module answers in two halves: the probe reads only the first datagram.
    ASSERT_TRUE(d.open(kSplit, WebFilesPort));
    EXPECT_EQ(d.window->statusText(), "Connected");
    ASSERT_TRUE(d.close());
    // Answers split over two reads are put together again.
    openMain(d, kSplit);
    EXPECT_EQ(d.text("LVersion"), "Ver FW 3.9");
    EXPECT_TRUE(d.visible("RuvoBOX_GB"));
    ASSERT_TRUE(d.close());
}

TEST_F(SetbenchLab, LeadingZeroAddressOpens)
{
    WindowDriver d;
    openMain(d, QStringLiteral("192.168.016.100"));
    // The module pads the name with spaces.
    EXPECT_EQ(d.text("NameMod_Edit"), "Bench DB        ");
    ASSERT_EQ(d.launched.size(), 1u); // the "Open" button's neighbour reset
    ASSERT_TRUE(d.close());
}

TEST_F(SetbenchLab, RefusedAndSilentConnectionsReturnToIdle)
{
    WindowDriver d;
    // Nothing listens on the computer's own lab address.
    ASSERT_TRUE(d.open(QStringLiteral("192.168.16.5"), MainPort));
    EXPECT_EQ(d.window->statusText(), "Error of connection");
    EXPECT_TRUE(d.visible("GBInit"));
    EXPECT_TRUE(d.enabled("BOpen"));
    EXPECT_FALSE(d.enabled("BClose"));
    EXPECT_TRUE(d.boxes.empty());

    // No module at this address: the connect neither succeeds nor fails in time.
    d.window->setConnectTimeout(300);
    ASSERT_TRUE(d.open(QStringLiteral("192.168.16.200"), MainPort, 2000));
    EXPECT_EQ(d.window->statusText(), "Error of connection");
    EXPECT_TRUE(d.visible("GBInit"));
    EXPECT_TRUE(d.enabled("BOpen"));
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].caption, "Error");

    // The window can open again afterwards.
    openMain(d, kDb);
    ASSERT_TRUE(d.close());
}

TEST_F(SetbenchLab, ScanDialogListsByMacRefusesOtherTypesAndConnectsToABox)
{
    WindowDriver d;
    discovery::TScanUDPForm scan(discovery::ScanFormOptions::setbench(), d.window->scanner(), d.window.get());
    d.window->setScanForm(&scan);
    // "Scan network..." first closes the open connection.
    openMain(d, kDb);
    QSignalSpy finished(&scan, &discovery::TScanUDPForm::scanFinished);
    d.action("Scannetwork1")->trigger();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(d.window->statusText(), "Disconnected");
    auto* list = scan.findChild<QTreeWidget*>(QStringLiteral("LVDevices"));
    QStringList macs;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        macs << list->topLevelItem(i)->text(0);
    // The module whose answers carry an unknown variable is not listed.
    EXPECT_EQ(macs,
        (QStringList { "00-0B-2A-00-00-01", "00-0B-2A-00-00-02", "00-0B-2A-00-00-05", "00-0B-2A-00-00-07", "00-0B-2A-00-00-09" }));

    const auto rowOf = [&](const QString& ip) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(1) == ip)
                return list->topLevelItem(i);
        return static_cast<QTreeWidgetItem*>(nullptr);
    };
    QTreeWidgetItem* other = rowOf(kOther);
    ASSERT_NE(other, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(other).center());
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].text, "This application does not support this device type !");
    EXPECT_EQ(d.boxes[0].caption, "Error");
    EXPECT_TRUE(scan.isVisible());
    EXPECT_EQ(d.window->statusText(), "Disconnected");

    d.get<QComboBox>("CBPort")->setCurrentIndex(SerialPort);
    QSignalSpy settled(d.window.get(), &TFormMain::connectionSettled);
    QTreeWidgetItem* box = rowOf(kBox);
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(box).center());
    EXPECT_FALSE(scan.isVisible());
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(d.text("EIPAdress"), kBox);
    EXPECT_EQ(d.get<QComboBox>("CBPort")->currentIndex(), MainPort);
    ASSERT_TRUE(settled.wait(5000));
    EXPECT_EQ(d.window->statusText(), "Connected");
    // Named from the scan's list before its own answer comes.
    EXPECT_EQ(d.window->moduleText(), "RUVO-101 (192.168.16.101)");
    ASSERT_TRUE(d.waitAnswers(2));
    EXPECT_TRUE(d.visible("RuvoBOX_GB"));
    ASSERT_TRUE(d.close());
    d.window->setScanForm(nullptr);
}

} // namespace
