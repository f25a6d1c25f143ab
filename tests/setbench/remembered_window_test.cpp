// Setbench remembers the address and port of the last connection it opened, and
// a window made without a program name remembers nothing.
#include "common/remembered.h"
#include "setbench/mainwindow.h"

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
