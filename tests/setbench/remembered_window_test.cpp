// Setbench remembers the address and port of the last connection it opened and
// offers the recent addresses in the address field's drop-down, and a window
// made without a program name remembers nothing. Connections go to loopback only.
#include "common/start/remembered.h"
#include "common/widgets/recentvalues.h"
#include "setbench/mainwindow.h"
#include "windowdriver.h"
#include "../common/qtprint.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::setbench;

TEST(SetbenchRemembers, LastAddressAndPortOfAnOpen)
{
    QTemporaryDir config;
    setRememberedFolder(config.path());
    SetbenchSettings settings;
    settings.rememberedProgram = QStringLiteral("setbench");
    {
        TFormMain first(settings);
        EXPECT_EQ(first.findChild<QLineEdit*>("EIPAdress")->text(), "192.168.16.100");
        first.findChild<QLineEdit*>("EIPAdress")->setText(QStringLiteral("127.0.0.1"));
        first.findChild<QComboBox*>("CBPort")->setCurrentIndex(SerialPort);
        first.MenuOpenClick(); // loopback: nothing listens on the serial port there, or it answers; either is fine
        first.MenuCloseClick();
        // A refused address is not remembered.
        first.findChild<QLineEdit*>("EIPAdress")->setText(QStringLiteral("192.168..1"));
        first.MenuOpenClick();
    }
    TFormMain second(settings);
    EXPECT_EQ(second.findChild<QLineEdit*>("EIPAdress")->text(), "127.0.0.1");
    EXPECT_EQ(second.findChild<QComboBox*>("CBPort")->currentIndex(), SerialPort);

    TFormMain test; // no program name: the defaults
    EXPECT_EQ(test.findChild<QLineEdit*>("EIPAdress")->text(), "192.168.16.100");
    EXPECT_EQ(test.findChild<QComboBox*>("CBPort")->currentIndex(), MainPort);
}

namespace {

SetbenchSettings remembering(const QTemporaryDir& config)
{
    setRememberedFolder(config.path());
    SetbenchSettings settings;
    settings.rememberedProgram = QStringLiteral("setbench");
    return settings;
}

} // namespace

// The field starts with the last address as its value; its drop-down offers the
// recent ones, newest first and each once, and a pick becomes the field's text.
TEST(SetbenchRemembers, RecentAddressesInTheFieldsDropDown)
{
    QTemporaryDir config;
    {
        setbench::testing::WindowDriver d(remembering(config));
        EXPECT_FALSE(d.get<QLineEdit>("EIPAdress")->actions().first()->isVisible()) << "no arrow without entries";
        for (const char* address : { "127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.1" }) {
            d.setText("EIPAdress", QString::fromLatin1(address));
            d.window->MenuOpenClick();
            d.window->MenuCloseClick();
        }
    }
    setbench::testing::WindowDriver d(remembering(config));
    auto* field = d.get<QLineEdit>("EIPAdress");
    EXPECT_EQ(field->text(), "127.0.0.1");
    auto* recent = field->findChild<widgets::RecentValues*>();
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->values(), (QStringList { "127.0.0.1", "127.0.0.3", "127.0.0.2" }));

    // Alt+Down opens the list with every entry; Down and Enter pick the second.
    d.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.window.get()));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);
    QAbstractItemView* popup = recent->popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 2000));
    EXPECT_EQ(popup->model()->rowCount(), 3);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(field->text(), "127.0.0.3");
    EXPECT_FALSE(popup->isVisible());
}

// A module picked in the scan dialog is the one opened, not the address remembered.
TEST(SetbenchRemembers, AScanPickOpensThePickedModule)
{
    QTemporaryDir config;
    {
        setbench::testing::WindowDriver d(remembering(config));
        d.setText("EIPAdress", QStringLiteral("127.0.0.1"));
        d.window->MenuOpenClick();
        d.window->MenuCloseClick();
    }
    setbench::testing::WindowDriver d(remembering(config));
    discovery::VRKCVarnokDevice picked;
    picked.ipAddress = "127.0.0.9";
    picked.type = 1;
    picked.name = std::string("Pump 3\0\0\0\0\0\0\0\0\0\0", 16);
    d.window->scanFormPick(picked);
    EXPECT_EQ(d.text("EIPAdress"), "127.0.0.9");
    EXPECT_EQ(d.get<QLineEdit>("EIPAdress")->findChild<widgets::RecentValues*>()->values().first(), "127.0.0.9");
    d.window->MenuCloseClick();
}
