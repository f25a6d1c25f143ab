#pragma once
// Finds the controls of the IP address change dialog by their names and
// clicks rows the way a user does, for the window and the lab tests.
#include "discovery/changeipform/changeipform.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace ruvo::discovery::testing {

struct ChangeIPDialogDriver {
    explicit ChangeIPDialogDriver(TFormChangeIPAdd& d) : dialog(d) { }

    template <class T>
    T* control(const char* name) const
    {
        T* c = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QTreeWidget* modules() const { return control<QTreeWidget>("ScanVarnokDevicesListV"); }
    QTreeWidget* adapters() const { return control<QTreeWidget>("ScanNetworkBoardListV"); }
    QLineEdit* edit(int i) const
    {
        const std::string name = "IPAdd" + std::to_string(i) + "_Edit";
        return control<QLineEdit>(name.c_str());
    }
    QPushButton* changeButton() const { return control<QPushButton>("ChangeIPAddDeviceB"); }
    QPushButton* backButton() const { return control<QPushButton>("BackB"); }

    // Shows the dialog and waits for the scan that every showing starts.
    ::testing::AssertionResult showAndWait(int ms = 5000)
    {
        QSignalSpy finished(&dialog, &TFormChangeIPAdd::scanFinished);
        dialog.show();
        if (!finished.wait(ms))
            return ::testing::AssertionFailure() << "no scan after showing";
        return ::testing::AssertionSuccess();
    }

    // Waits for the scan under way (started by a click, say) to fill the list.
    ::testing::AssertionResult waitForScan(int ms = 5000)
    {
        if (!QTest::qWaitFor([this] { return !dialog.scanning(); }, ms))
            return ::testing::AssertionFailure() << "the scan did not end";
        return ::testing::AssertionSuccess();
    }

    static QStringList column(const QTreeWidget* list, int c)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(c);
        return out;
    }

    // A mouse click on the row whose first column reads `first`, or below the
    // last row when `first` is empty; returns once the click's handler has run.
    static void clickRow(QTreeWidget* list, const QString& first)
    {
        QPoint at(10, list->viewport()->height() - 3);
        if (!first.isEmpty()) {
            const auto found = list->findItems(first, Qt::MatchExactly, 0);
            ASSERT_EQ(found.size(), 1) << first.toStdString();
            at = list->visualItemRect(found.first()).center();
        }
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }

    void typeLastNumber(const QString& text) const { edit(3)->setText(text); }
    QStringList edits() const { return { edit(0)->text(), edit(1)->text(), edit(2)->text(), edit(3)->text() }; }
    // Returns once the discovery before the change, the change and any rescan after it are over.
    void clickChange() const
    {
        QTest::mouseClick(changeButton(), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !dialog.scanning(); }, 10000));
    }

    TFormChangeIPAdd& dialog;
};

} // namespace ruvo::discovery::testing
