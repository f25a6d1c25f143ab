// A combo box is read by what it is, and its entry is its value.
#include "common/widgets/accessiblenames.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(ComboBoxNames, NameSaysWhatTheBoxIsAndValueFollowsTheEntry)
{
    QComboBox box;
    box.addItems({ QStringLiteral("9600"), QStringLiteral("115200") });
    box.setAccessibleName(QStringLiteral("UART baud rate in bit/s"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::ComboBox);
    EXPECT_EQ(face->text(QAccessible::Name), "UART baud rate in bit/s");
    EXPECT_EQ(face->text(QAccessible::Value), "9600");
    box.setCurrentIndex(1);
    EXPECT_EQ(face->text(QAccessible::Name), "UART baud rate in bit/s");
    EXPECT_EQ(face->text(QAccessible::Value), "115200");
    box.setCurrentIndex(-1);
    EXPECT_EQ(face->text(QAccessible::Name), "UART baud rate in bit/s");
    EXPECT_TRUE(face->actionInterface() && face->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
}

// A box named only by its label is read by the label, never by its entry; the
// list of entries stays its child. The name may come after the entries.
TEST(ComboBoxNames, LabelNamesAnUnnamedBoxAndTheListStaysItsChild)
{
    QWidget form;
    auto* label = new QLabel(QStringLiteral("&Port"), &form);
    auto* box = new QComboBox(&form);
    box->addItems({ QStringLiteral("Main - 8010") });
    label->setBuddy(box);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), "Port");
    ASSERT_EQ(face->childCount(), 1);
    EXPECT_EQ(face->child(0)->object(), box->view());
    EXPECT_EQ(face->indexOfChild(face->child(0)), 0);
    box->setAccessibleName(QStringLiteral("Module port"));
    EXPECT_EQ(face->text(QAccessible::Name), "Module port");
}

} // namespace
