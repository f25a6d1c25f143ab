// Reflasher acts only on what the person chose: nothing typed, picked or
// pressed during an upgrade reaches it, Enter on the chosen module's address
// keeps its I2C choice, a new module takes its I2C image with the old choice,
// and a typed broadcast address is refused as one.
#include "../discovery/testsupport.h"
#include "imagefile.h"
#include "testimages.h"
#include "windowsupport.h"

#include <QHostAddress>
#include <QTcpServer>

using namespace ruvo;
using namespace ruvo::reflasher;
using namespace ruvo::reflasher::test;

namespace {

ByteBuffer dbModule(std::uint8_t macLast)
{
    return discovery::testing::moduleItems({0, 1, 0, 2}, {0x02, 0x52, 0x0A, 0x10, 0x00, macLast}, {1, 0, 2, 10},
        "Remote");
}

class Choices : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(files.isValid());
        set.main().show();
        // Keys reach a field only in the active window.
        set.main().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&set.main()));
        bin = writeFile(files, "fw.bin", firmwareBytes(kModuleType, {2, 5, 2, 11}));
        bi2 = writeFile(files, "dev.bi2", firmwareBytes(kDeviceType, {1, 0, 1, 1}));
    }

    // The module at `address` chosen by typing it, its I2C device 0x50 picked and both images chosen.
    void chooseModuleDeviceAndImages(const char* address)
    {
        set.lookupAnswers = {{address, dbModule(7)}};
        ASSERT_TRUE(typeAddressAndEnter(set, QString::fromLatin1(address)));
        ASSERT_EQ(targetSettings().targetIp, QString::fromLatin1(address));
        set.main().i2cDevicePicked(i2cRecord(0x50));
        set.nextFile = bin;
        set.click("BOpenFileBin");
        set.nextFile = bi2;
        set.click("BOpenFileBi2");
        ASSERT_TRUE(set.main().images().bin && set.main().images().bi2);
    }

    // What the window holds as the person's choice, one "what=value" each.
    QStringList chosen()
    {
        const auto shown = [&](const char* name) { return set.mainControl(name)->isVisible() ? "shown" : "hidden"; };
        const TargetSettings& t = targetSettings();
        return {"target=" + t.targetIp, "i2c=" + t.targetI2CAddress, "bin=" + t.binPath, "bi2=" + t.bi2Path,
            "field=" + set.text("EIPAdress"), "i2cField=" + set.text("EI2CAddress"),
            "version=" + set.text("LOldVersion"), "i2cVersion=" + set.text("LOldI2CVersion"),
            "bi2Name=" + set.text("LBi2File"), "bi2Version=" + set.text("LNewI2CVersion"),
            QStringLiteral("bi2Group=") + shown("BOpenFileBi2"), QStringLiteral("clearBi2=") + shown("BClearBi2File"),
            QStringLiteral("i2cScan=") + shown("BScanI2CBus")};
    }

    WindowSet set;
    QTemporaryDir files;
    QString bin, bi2;
};

TEST_F(Choices, EnterOnTheChosenModulesAddressKeepsItsI2CChoice)
{
    chooseModuleDeviceAndImages("10.16.0.7");
    const QStringList before = chosen();
    ASSERT_TRUE(before.contains("i2c=80")) << before.join(' ').toStdString();
    const int asked = set.lookups;

    QLineEdit* field = set.addressField();
    QTest::keyClick(field, Qt::Key_Return); // as it stands
    ASSERT_TRUE(typeAddressAndEnter(set, QStringLiteral("10.16.0.7"))); // typed again
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("10.16.0.7"));
    set.mainControl("BScan")->setFocus(); // typed again, then the field is left
    EXPECT_EQ(chosen(), before);
    EXPECT_EQ(set.lookups, asked);
    EXPECT_TRUE(set.stateLines().isEmpty());
    EXPECT_TRUE(set.mainControl("BStart")->isEnabled());

    // Another address is asked for, and the I2C choice goes with the module.
    ASSERT_TRUE(typeAddressAndEnter(set, QStringLiteral("10.16.0.8")));
    EXPECT_EQ(set.lookups, asked + 1);
    EXPECT_EQ(targetSettings().targetIp, QStringLiteral("0"));
    EXPECT_EQ(targetSettings().targetI2CAddress, QStringLiteral("-1"));
    // Nothing is chosen at an address that did not answer: Enter asks it again.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !set.main().lookingUp(); }, 3000));
    EXPECT_EQ(set.lookups, asked + 2);
    EXPECT_EQ(set.stateLines(),
        (QStringList {"No module answered at 10.16.0.8.", "No module answered at 10.16.0.8."}));
}

// A *.bi2 image belongs to the I2C device chosen: when another module is
// chosen, it goes with that choice instead of waiting hidden to refuse Start.
TEST_F(Choices, ANewModuleTakesTheI2CImageAwayWithItsDevice)
{
    chooseModuleDeviceAndImages("10.16.0.7");
    set.main().modulePicked(moduleRecord("10.16.0.9", 1));
    EXPECT_FALSE(set.main().images().bi2);
    EXPECT_EQ(targetSettings().bi2Path, QStringLiteral("0"));
    EXPECT_EQ(set.text("LBi2File"), QStringLiteral("---"));
    EXPECT_EQ(set.text("LNewI2CVersion"), QStringLiteral("--.--"));
    EXPECT_FALSE(set.mainControl("BOpenFileBi2")->isVisible());
    EXPECT_TRUE(set.main().images().bin) << "the module's image stays";
    EXPECT_EQ(set.text("LBinFile"), QStringLiteral("fw.bin"));
}

TEST_F(Choices, ATypedBroadcastAddressIsRefusedAsOne)
{
    set.broadcastAddresses = {"192.168.16.255"};
    ASSERT_TRUE(typeAddressAndEnter(set, QStringLiteral("192.168.16.255")));
    EXPECT_EQ(set.stateLines(),
        QStringList {"192.168.16.255 is a broadcast address: nothing was sent. Type the address of one module."});
    EXPECT_EQ(targetSettings().targetIp, QStringLiteral("0"));
    EXPECT_FALSE(set.mainControl("BStart")->isEnabled());
}

// An upgrade that waits for a module that takes the connection and never
// answers: it runs until the answer time-out. Meanwhile Enter in the address
// field, picks from the scan dialogs, the file and scan handlers and a second
// Start change nothing; then the run's own outcome follows its own text.
TEST_F(Choices, DuringAnUpgradeNothingTheWindowTakesReachesIt)
{
    QTcpServer silentModule;
    ASSERT_TRUE(silentModule.listen(QHostAddress::LocalHost));
    chooseModuleDeviceAndImages("127.0.0.1");
    VRKCReflasher& engine = *set.main().engine();
    EngineTimeouts timeouts;
    timeouts.answerMs = 1500;
    engine.setTimeouts(timeouts);
    engine.setPortOffset(silentModule.serverPort() - 8010);
    engine.setPresenceFunction([](const std::string&, const auto& done) { done(true); });
    set.click("BStart");
    ASSERT_TRUE(set.main().upgradeRunning());
    ASSERT_TRUE(waitUntil([&] { return silentModule.hasPendingConnections(); }, 3000));

    const QStringList before = chosen();
    const QStringList lines = set.stateLines();
    const int asked = set.lookups;
    QLineEdit* field = set.addressField();
    QTest::keyClick(field, Qt::Key_Return);
    emit field->returnPressed(); // as if the key had got through
    field->setText(QStringLiteral("10.16.0.9")); // as if another address had got in
    set.main().EIPAdressExit();
    field->setText(QStringLiteral("127.0.0.1"));
    set.main().modulePicked(moduleRecord("10.0.0.5", 5));
    set.main().i2cDevicePicked(i2cRecord(0x21));
    set.main().BStartClick();
    set.click("BStart");
    set.main().BScanClick();
    set.main().BScanI2CBusClick();
    set.main().BOpenFileBinClick();
    set.main().BClearBi2FileClick();
    set.main().BClearBinFileClick();
    QTest::qWait(50);

    EXPECT_EQ(chosen(), before);
    EXPECT_EQ(set.stateLines(), lines);
    EXPECT_EQ(set.lookups, asked);
    EXPECT_TRUE(set.filters.size() == 2u) << "no file dialog opened";
    EXPECT_FALSE(set.windows->scan.isVisible());
    EXPECT_FALSE(set.windows->scanI2C.isVisible());
    EXPECT_TRUE(set.main().upgradeRunning());
    EXPECT_EQ(set.actionButtonsEnabled(), std::vector<bool>(9, false));
    EXPECT_FALSE(set.mainControl("EIPAdress")->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return !set.main().upgradeRunning(); }, 10000));
    const QStringList after = set.stateLines();
    EXPECT_EQ(after.mid(0, lines.size()), lines);
    EXPECT_EQ(after.count(QStringLiteral("Start upgrade.")), 1);
    EXPECT_EQ(after.count(QStringLiteral("Upgrade failed.")), 1) << after.join('|').toStdString();
    EXPECT_EQ(after.constLast(), QStringLiteral("Upgrade failed."));
    EXPECT_EQ(set.actionButtonsEnabled(), std::vector<bool>(9, true));
    EXPECT_TRUE(set.mainControl("EIPAdress")->isEnabled());
    EXPECT_EQ(chosen(), before);
}

} // namespace
