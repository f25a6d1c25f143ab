// Reflasher's real windows against virtual modules in the lab, in one story that
// shares one lab: the scan devices dialog, the I2C device scan dialog, a web
// upload with the close question on the way, a file that is not a web image
// refused when chosen, one full module upgrade, a refused image type and a
// start nobody answers.
#include "imagefile.h"
#include "labfixture.h"
#include "testimages.h"
#include "windowsupport.h"

#include "webcontent/webimagecheck.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QThread>

#include <string>
#include <vector>

using namespace ruvo;
using namespace ruvo::reflasher;
using namespace ruvo::reflasher::test;

namespace {

class WindowsLab : public lab::LabFixture {
protected:
    virtual std::vector<std::string> moduleArgs() const
    {
        return {"--flash-ms", "300", "--ip", "192.168.16.100", "--hw", "none", "--i2c", "0x52:name=Humidity", "--i2c",
            "0x08:name=Clock", "--i2c", "0x50:hw=none,name=Sensor", "--ip", "192.168.16.101", "--type", "5.0"};
    }

    void SetUp() override
    {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(startModule(moduleArgs()));
        // Every socket of the windows, the engine and its read-back threads is made
        // from here on, inside the lab's computer namespace.
        ASSERT_TRUE(enterPcNamespace());
    }

    // Waits for the upgrade that runs to end, then gives the state text.
    QStringList waitForOutcome(WindowSet& set, int ms)
    {
        EXPECT_TRUE(waitUntil(
            [&] {
                const QStringList lines = set.stateLines();
                return !lines.isEmpty()
                    && (lines.constLast() == QStringLiteral("Upgrade finished successfully.")
                        || lines.constLast() == QStringLiteral("Upgrade failed."))
                    && set.main().engine()->getState() == kIdleState;
            },
            ms))
            << set.stateLines().join(QLatin1Char('\n')).toStdString();
        return set.stateLines();
    }
};

TEST_F(WindowsLab, ChooseAModuleAndADeviceThenUpgrade)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString bin = writeFile(files, "fw.bin", firmwareBytes(kModuleType, {0, 2, 0, 11}, {1, 0, 1, 0}, 20000));
    const QString boxBin = writeFile(files, "box.bin", firmwareBytes(0x00080002, {2, 5, 2, 11}, {1, 0, 1, 0}, 2000));
    const QString web = writeFile(files, "site.web", smallWebImage());

    WindowSet set;
    ReflasherWindows& w = *set.windows;
    w.main.show();
    auto* modules = set.control<QTreeWidget>(w.scan, "LVDevices");
    auto* devices = set.control<QTreeWidget>(w.scanI2C, "LVDevices");
    ASSERT_TRUE(modules && devices);

    auto scanModules = [&] {
        QSignalSpy finished(&w.scan, &discovery::TScanUDPForm::scanFinished);
        set.click("BScan");
        EXPECT_TRUE(w.scan.isVisible());
        EXPECT_FALSE(w.main.isVisible());
        EXPECT_TRUE(finished.wait(10000));
    };

    {
        SCOPED_TRACE("scan devices dialog: a module of type 5 hides the I2C controls");
        scanModules();
        EXPECT_EQ(column(modules, 1), (QStringList {"192.168.16.100", "192.168.16.101"}));
        EXPECT_EQ(set.control<QLabel>(w.scan, "LStateUDP")->text(), QStringLiteral("Scan finished"));
        ASSERT_TRUE(clickRow(modules, QStringLiteral("02-52-C0-A8-10-65")));
        EXPECT_TRUE(w.main.isVisible());
        EXPECT_FALSE(w.scan.isVisible());
        EXPECT_EQ(set.text("EIPAdress"), QStringLiteral("192.168.16.101"));
        EXPECT_FALSE(set.mainControl("BScanI2CBus")->isVisible());
        EXPECT_FALSE(set.mainControl("EI2CAddress")->isVisible());
        EXPECT_TRUE(set.mainControl("BOpenFileBin")->isVisible());
        EXPECT_TRUE(set.mainControl("BStart")->isEnabled());
    }
    {
        SCOPED_TRACE("scan devices dialog: a module without hardware version");
        scanModules();
        ASSERT_TRUE(clickRow(modules, QStringLiteral("02-52-C0-A8-10-64")));
        EXPECT_EQ(set.text("LOldVersion"), QStringLiteral("2.10 / NA"));
        EXPECT_EQ(set.text("EIPAdress"), QStringLiteral("192.168.16.100"));
        EXPECT_TRUE(set.mainControl("BScanI2CBus")->isVisible());
        EXPECT_TRUE(set.mainControl("BScanI2CBus")->isEnabled());
        EXPECT_FALSE(set.mainControl("BOpenFileBi2")->isVisible());
    }
    {
        SCOPED_TRACE("I2C device scan dialog");
        QSignalSpy finished(&w.scanI2C, &TFScanI2C::scanFinished);
        set.click("BScanI2CBus");
        EXPECT_FALSE(w.main.isVisible());
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(column(devices, 0), (QStringList {"0x08 (8)", "0x50 (80)", "0x52 (82)"}));
        QStringList names;
        for (QString name : column(devices, 4))
            names << name.remove(QChar(0)).trimmed(); // the 16 name bytes with their padding
        EXPECT_EQ(names, (QStringList {"Clock", "Sensor", "Humidity"}));
        EXPECT_EQ(set.control<QLabel>(w.scanI2C, "LIPScan")->text(), QStringLiteral("192.168.16.100"));
        EXPECT_EQ(set.control<QLabel>(w.scanI2C, "LStateUDP")->text(), QStringLiteral("Scan finished"));

        // "Scan" again repeats the whole scan and rebuilds the list.
        QTest::mouseClick(set.control<QPushButton>(w.scanI2C, "BScan"), Qt::LeftButton);
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(finished.count(), 2);
        EXPECT_EQ(column(devices, 0), (QStringList {"0x08 (8)", "0x50 (80)", "0x52 (82)"}));

        // Closed without a pick: the main window comes back unchanged.
        w.scanI2C.close();
        EXPECT_TRUE(w.main.isVisible());
        EXPECT_TRUE(set.text("EI2CAddress").isEmpty());
        EXPECT_EQ(devices->topLevelItemCount(), 0);

        set.click("BScanI2CBus");
        ASSERT_TRUE(finished.wait(10000));
        ASSERT_TRUE(clickRow(devices, QStringLiteral("0x50")));
        EXPECT_TRUE(w.main.isVisible());
        EXPECT_FALSE(w.scanI2C.isVisible());
        EXPECT_EQ(targetSettings().targetI2CAddress, QStringLiteral("80"));
        EXPECT_EQ(set.text("EI2CAddress"), QStringLiteral("80"));
        EXPECT_EQ(set.text("LOldI2CVersion"), QStringLiteral("1.0 / NA"));
        EXPECT_TRUE(set.mainControl("BOpenFileBi2")->isVisible());
    }
    {
        SCOPED_TRACE("a web upload, and the close question on the way");
        set.nextFile = web;
        set.click("BOpenFileWeb");
        set.click("BStart");
        EXPECT_EQ(set.actionButtonsEnabled(), std::vector<bool>(9, false));
        set.answer = false;
        w.main.close();
        EXPECT_EQ(set.questions.size(), 1u);
        EXPECT_TRUE(w.main.isVisible());
        const QStringList lines = waitForOutcome(set, 30000);
        EXPECT_EQ(lines.constFirst(), QStringLiteral("Start upgrade."));
        EXPECT_EQ(lines.constLast(), QStringLiteral("Upgrade finished successfully."));
        EXPECT_FALSE(lines.contains(QStringLiteral("0")));
        EXPECT_EQ(set.actionButtonsEnabled(), std::vector<bool>(9, true));
        EXPECT_EQ(set.progress(), 0);
        EXPECT_NE(set.stateBackground(), QColor(255, 80, 80));
    }
    {
        SCOPED_TRACE("a file that is not a web image is refused when chosen, and nothing reaches the module");
        ByteBuffer cut = smallWebImage();
        cut.pop_back();
        const QString cutWeb = writeFile(files, "cut.web", cut);
        const int erased = lab::countOf(moduleLog(), "flash erased");
        set.nextFile = cutWeb;
        set.click("BOpenFileWeb");
        EXPECT_FALSE(w.main.images().web);
        const QString refusal = QStringLiteral("The *.web file \"") + cutWeb + QStringLiteral("\" is refused: ")
            + QString::fromStdString(checkWebImage(cut).error) + QStringLiteral(".");
        EXPECT_TRUE(set.errorLog().contains(refusal))
            << set.errorLog().toStdString();
        // The state text names the refusal in one line.
        const QString reason = QString::fromStdString(checkWebImage(cut).error);
        EXPECT_EQ(set.stateLines().filter(reason).size(), 1) << set.stateLines().join(QLatin1Char('\n')).toStdString();
        set.click("BStart");
        // Refused after the presence check: no image is loaded.
        const QStringList lines = waitForOutcome(set, 10000);
        EXPECT_TRUE(lines.contains(QStringLiteral("No bin, nor bi2, nor web file has been selected.")))
            << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(lab::countOf(moduleLog(), "flash erased"), erased);
        set.click("BClearWebFile");
    }
    {
        SCOPED_TRACE("a full module upgrade shows the module's new version");
        set.nextFile = bin;
        set.click("BOpenFileBin");
        set.click("BClearWebFile");
        // The window is busy for a moment (as during a start's ping) and then starts again:
        // nothing left over from the last run may step the new one.
        QThread::msleep(700);
        set.click("BStart");
        const QStringList lines = waitForOutcome(set, 60000);
        EXPECT_EQ(lines.constLast(), QStringLiteral("Upgrade finished successfully."));
        EXPECT_EQ(set.text("LOldVersion"), QStringLiteral("2.11 / NA"));
        EXPECT_EQ(set.progress(), 0);
    }
    {
        SCOPED_TRACE("an image for another module type");
        set.nextFile = boxBin;
        set.click("BOpenFileBin");
        set.click("BStart");
        const QStringList lines = waitForOutcome(set, 30000);
        EXPECT_TRUE(lines.contains(QStringLiteral("Type mismatch. This firmware file is not for this device !")));
        EXPECT_EQ(lines.constLast(), QStringLiteral("Upgrade failed."));
        EXPECT_EQ(set.stateBackground(), QColor(255, 80, 80));
        EXPECT_EQ(set.actionButtonsEnabled(), std::vector<bool>(9, true));
    }
    {
        SCOPED_TRACE("a start nobody answers: its reason, then two failures");
        targetSettings().targetIp = QStringLiteral("192.168.16.123");
        set.click("BStart");
        // The presence check's verdict comes on the event loop, after its bound.
        EXPECT_EQ(waitForOutcome(set, 10000),
            (QStringList {"Start upgrade.", "No device connected at IP address: 192.168.16.123", "Upgrade failed.",
                "Upgrade failed."}));
        EXPECT_EQ(set.stateBackground(), QColor(255, 80, 80));
        targetSettings().targetIp = QStringLiteral("192.168.16.100");
    }
    EXPECT_TRUE(set.endCodes.empty());
}

// A module on the second subnet beside one on the first.
class SecondSubnetLab : public WindowsLab {
protected:
    std::vector<std::string> moduleArgs() const override
    {
        return {"--flash-ms", "300", "--ip", "192.168.16.100", "--ip", "10.16.0.7", "--fw", "3.4", "--hw", "1.2"};
    }
};

// A module on the second subnet, typed in rather than scanned: the window asks
// that address alone, fills itself as a pick does, and a web upgrade follows.
TEST_F(SecondSubnetLab, ATypedAddressFillsTheWindowThenAWebUpgradeSucceeds)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString web = writeFile(files, "site.web", smallWebImage());

    WindowSet set;
    set.main().setModuleLookup(
        [](discovery::VRKCScanVarnokDevice& s, const std::string& address) { return s.scanVarnokDeviceAt(address); });
    set.main().show();
    set.main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&set.main()));
    ASSERT_TRUE(typeAddressAndEnter(set, QStringLiteral("10.16.0.9")));
    EXPECT_EQ(set.stateLines(), QStringList {"No module answered at 10.16.0.9."});
    EXPECT_FALSE(set.mainControl("BStart")->isEnabled());
    // The subnet's broadcast address: the system refuses the send, and the window says why.
    ASSERT_TRUE(typeAddressAndEnter(set, QStringLiteral("10.16.0.255")));
    EXPECT_EQ(set.stateLines().constLast(),
        QStringLiteral("10.16.0.255 is a broadcast address: nothing was sent. Type the address of one module."));

    ASSERT_TRUE(typeAddressAndEnter(set, QStringLiteral("10.16.0.7")));
    EXPECT_EQ(targetSettings().targetIp, QStringLiteral("10.16.0.7"));
    EXPECT_EQ(set.text("LOldVersion"), QStringLiteral("3.4 / 1.2"));
    EXPECT_TRUE(set.mainControl("BStart")->isEnabled());
    EXPECT_TRUE(set.mainControl("BScanI2CBus")->isVisible()); // a DB module carries I2C devices
    EXPECT_TRUE(set.mainControl("BOpenFileWeb")->isVisible());

    set.nextFile = web;
    set.click("BOpenFileWeb");
    set.click("BStart");
    const QStringList lines = waitForOutcome(set, 30000);
    EXPECT_EQ(lines.constFirst(), QStringLiteral("Start upgrade."));
    EXPECT_EQ(lines.constLast(), QStringLiteral("Upgrade finished successfully."));
    EXPECT_TRUE(set.endCodes.empty());
}

} // namespace
