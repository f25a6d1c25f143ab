// The main window without a module: its start state, the address checks
// before a connection, the menu's neighbour reset, buttons that send nothing
// while no connection is open, and the window as a person meets it: its size
// and font, its keyboard and the names a screen reader reads.
#include "common/network/arpreset.h"
#include "common/widgets/aboutform.h"
#include "common/widgets/urlopener.h"
#include "setbench/i2cpage/i2cpage.h"
#include "setbench/uart/uartpage.h"
#include "setbench/webfiles/loadfilespage.h"
#include "windowdriver.h"
#include "../common/formchecks.h"
#include "../common/qtprint.h"
#include "../common/textfits.h"

#include <QApplication>
#include <QMenu>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTabWidget>

#include <tuple>

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::setbench;
using namespace ruvo::setbench::testing;
using ruvo::testing::withoutMnemonic;

namespace {

TEST(SetbenchWindow, StartsOnTheStartPageWithItsDefaults)
{
    WindowDriver d;
    EXPECT_EQ(d.window->windowTitle(), "Ruvo-TCP ressource application");
    // At least the size the window was drawn for, more when its font needs it.
    EXPECT_GE(d.window->width(), 759);
    EXPECT_GE(d.window->height(), 546);
    EXPECT_TRUE(d.visible("GBInit"));
    for (const char* page : { "GBConfig", "GBRS232", "GBLoadFiles" })
        EXPECT_FALSE(d.visible(page)) << page;
    EXPECT_EQ(d.text("EIPAdress"), "192.168.16.100");
    auto* port = d.get<QComboBox>("CBPort");
    EXPECT_EQ(port->currentIndex(), 2);
    EXPECT_EQ(port->itemText(0), "Serial - 8000");
    EXPECT_EQ(port->itemText(1), "Load Web Files - 8004");
    EXPECT_EQ(port->itemText(2), "Main - 8010");
    EXPECT_TRUE(d.enabled("BOpen"));
    EXPECT_FALSE(d.enabled("BClose"));
    EXPECT_FALSE(d.action("MenuClose")->isEnabled());
    EXPECT_EQ(d.text("LVersion"), "Ver FW 0.0");
    EXPECT_EQ(d.get<QComboBox>("BaudCB")->currentText(), "9600");
    EXPECT_EQ(d.get<QSpinBox>("TimeEdit")->value(), 60);
    EXPECT_EQ(d.text("IP3_Edit"), "128");
    EXPECT_EQ(d.text("MAC5_Edit"), "AA");
    EXPECT_TRUE(d.get<QLineEdit>("MAC0_Edit")->isReadOnly());
    // Both groups until a type value picks one.
    EXPECT_TRUE(d.visible("Ruvo_GB"));
    EXPECT_TRUE(d.visible("RuvoBOX_GB"));
    EXPECT_EQ(d.text("AD_ThresholdL"), "00.0[V]");
}

TEST(SetbenchWindow, AddressTextsRefusedBeforeAnyConnection)
{
    struct Case {
        const char* text;
        const char* status;
        const char* box; // the conversion error names this text
    };
    const Case cases[] = {
        { "192.168.16", "Invalid IP Address !", nullptr },
        { "192.168..100", "Invalid IP Address !", nullptr },
        { "192.168.16.300", "Invalid IP Address !", nullptr },
        { "192.168.16.100.1", "", "100.1" },
        { "192.x.16.100", "", "x" },
    };
    for (const auto& c : cases) {
        WindowDriver d;
        d.setText("EIPAdress", QString::fromLatin1(c.text));
        d.window->MenuOpenClick();
        EXPECT_EQ(d.window->statusText(), QString::fromLatin1(c.status)) << c.text;
        EXPECT_TRUE(d.enabled("BOpen")) << c.text;
        if (c.box) {
            ASSERT_EQ(d.boxes.size(), 1u) << c.text;
            EXPECT_TRUE(d.boxes[0].text.contains(QStringLiteral("'%1'").arg(QString::fromLatin1(c.box))))
                << d.boxes[0].text.toStdString();
            EXPECT_EQ(d.boxes[0].icon, BoxIcon::Warning);
        } else {
            EXPECT_TRUE(d.boxes.empty()) << c.text;
        }
        EXPECT_TRUE(d.sent.empty()) << c.text;
    }
}

TEST(SetbenchWindow, ResetArpWarnsThenDeletesTheFieldsAddress)
{
    WindowDriver d;
    d.action("ResetARP1")->trigger();
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].text, "Reset ARP only works if application runs as administrator");
    EXPECT_EQ(d.boxes[0].caption, "Warning");
    ASSERT_EQ(d.launched.size(), 1u);
    EXPECT_TRUE(d.launched[0].contains("192.168.16.100")) << d.launched[0].join(' ').toStdString();

    // Words after the address run nothing.
    d.setText("EIPAdress", "10.0.0.1 now");
    d.action("ResetARP1")->trigger();
    EXPECT_EQ(d.launched.size(), 1u);
}

TEST(SetbenchWindow, ResetArpWithoutTheRightSaysWhyInsteadOfTheGeneralWarning)
{
    WindowDriver d;
    ruvo::setNeighbourPermissionCheck([] { return false; });
    d.action("ResetARP1")->trigger();
    ruvo::setNeighbourPermissionCheck({});
    EXPECT_TRUE(d.launched.empty());
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_TRUE(d.boxes[0].text.contains("192.168.16.100")) << d.boxes[0].text.toStdString();
    EXPECT_TRUE(d.boxes[0].text.contains("CAP_NET_ADMIN")) << d.boxes[0].text.toStdString();
    EXPECT_EQ(d.boxes[0].caption, "Warning");
}

TEST(SetbenchWindow, ButtonsSendNothingWithoutAConnection)
{
    WindowDriver d;
    for (const char* b : { "ChangeBaudB", "ChangeIPB", "ChangeSubMaskB", "ChangeNameModB", "ReadSetB", "SaveSetB",
             "RestoreSetB", "RestoreFacSetB", "VoltWarningReadB", "ADGetValueB", "ReadIOB", "WriteIOB", "Read_BoxB",
             "Write_BoxB" })
        d.click(b);
    EXPECT_TRUE(d.sent.empty());
    EXPECT_TRUE(d.boxes.empty());
}

TEST(SetbenchWindow, TimeoutChecksComeBeforeSending)
{
    WindowDriver d;
    auto* time = d.get<QSpinBox>("TimeEdit");
    time->setValue(10);
    d.click("ChangeTimeB");
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].text, "Timeout must be > 30[s]");
    EXPECT_EQ(d.boxes[0].caption, "Error");
    EXPECT_EQ(d.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(time->value(), 30);

    time->setValue(0);
    d.answers = { false };
    d.click("ChangeTimeB");
    ASSERT_EQ(d.boxes.size(), 2u);
    EXPECT_TRUE(d.boxes[1].question);
    EXPECT_EQ(d.boxes[1].text, "Do you really want to disable TCP timeout?");
    EXPECT_EQ(d.boxes[1].caption, "Warning");
    EXPECT_EQ(time->value(), 30);
}

TEST(SetbenchWindow, DirectionClickLocksTheStateBox)
{
    WindowDriver d;
    auto* dir = d.get<QCheckBox>("CBTC4");
    auto* state = d.get<QCheckBox>("CBPC4");
    state->setChecked(true);
    QTest::mouseClick(dir, Qt::LeftButton);
    EXPECT_TRUE(dir->isChecked());
    EXPECT_FALSE(state->isChecked());
    EXPECT_FALSE(state->isEnabled());
    QTest::mouseClick(dir, Qt::LeftButton);
    EXPECT_TRUE(state->isEnabled());
}

TEST(SetbenchWindow, ThresholdLabelFollowsTheTrackBar)
{
    WindowDriver d;
    d.get<QSlider>("AD_ThresholdTB")->setValue(40);
    EXPECT_EQ(d.text("AD_ThresholdL"), "4.0");
    d.get<QSlider>("AD_ThresholdTB")->setValue(125);
    EXPECT_EQ(d.text("AD_ThresholdL"), "12.0");
}

TEST(SetbenchWindow, StartPicturesOpenTheProductPages)
{
    std::vector<QUrl> opened;
    widgets::setUrlOpener([&](const QUrl& u) { opened.push_back(u); });
    WindowDriver d;
    for (const char* name : { "ImageTCPDB", "LTCPDB", "ImageTCPBOX", "LTCPBOX" })
        QTest::mouseClick(d.get(name), Qt::LeftButton);
    widgets::setUrlOpener({});
    const auto& s = d.window->settings();
    EXPECT_EQ(opened, (std::vector<QUrl> { s.dbProductPage, s.dbProductPage, s.boxProductPage, s.boxProductPage }));
    EXPECT_EQ(d.text("LTCPBOX"), "Ruvo-TCP BOX 2");
}

} // namespace

namespace {

TEST(SetbenchWindow, AboutMenuShowsOneBoxBesideTheWindow)
{
    WindowDriver d;
    widgets::TAboutForm about(widgets::AboutOptions::setbench(), d.window.get());
    d.window->setAboutForm(&about);
    d.action("MenuAbout")->trigger();
    d.action("MenuAbout")->trigger();
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.pos(), d.window->pos() + QPoint(50, 50));
    EXPECT_EQ(about.findChild<QLabel*>("LabelVersion")->text(), "Version 3.09 (06/03/2013)");
    d.window->setAboutForm(nullptr);
}

} // namespace

namespace {

// The window as each port shows it: the start page, the settings page with the
// DB or the BOX group (and either I2C tab), the UART terminal and the web files page.
struct View {
    const char* page;
    const char* modelGroup = nullptr;
    int i2cTab = 1;
};
const View kViews[] = { { "GBInit" }, { "GBConfig", "Ruvo_GB", 0 }, { "GBConfig", "Ruvo_GB", 1 },
    { "GBConfig", "RuvoBOX_GB" }, { "GBRS232" }, { "GBLoadFiles" } };

void showView(WindowDriver& d, const View& v)
{
    d.get<QStackedWidget>("PageStack")->setCurrentWidget(d.get(v.page));
    d.get("Ruvo_GB")->setVisible(v.modelGroup && QLatin1String(v.modelGroup) == QLatin1String("Ruvo_GB"));
    d.get("RuvoBOX_GB")->setVisible(v.modelGroup && QLatin1String(v.modelGroup) == QLatin1String("RuvoBOX_GB"));
    d.get<QTabWidget>("I2C_PageControl")->setCurrentIndex(v.i2cTab);
    QApplication::processEvents();
}

std::string viewName(const View& v)
{
    return std::string(v.page) + " " + (v.modelGroup ? v.modelGroup : "") + " tab " + std::to_string(v.i2cTab);
}

// At the desktop's font, small or large, nothing in any view is cut: every
// caption, label and field has its room, the bytes of an address and of the
// MAC address show their widest values, and the I2C tabs use the window's font.
TEST(SetbenchWindow, NothingIsCutAtTheDesktopsFont)
{
    const QFont before = QApplication::font();
    for (const int points : { 9, 11, 13 }) {
        QFont font = before;
        font.setPointSize(points);
        QApplication::setFont(font);
        WindowDriver d;
        // The values the fields may have to show.
        for (const char* widest : { "IP0_Edit", "IP1_Edit", "IP2_Edit", "IP3_Edit", "SubM0_Edit", "SubM3_Edit" })
            d.setText(widest, QStringLiteral("255"));
        d.setText("NameMod_Edit", QStringLiteral("Workshop DB"));
        d.get<QLabel>("WarningL2")->setText(QStringLiteral(" Temperature . Output current . Low voltage ."));
        d.get<QLabel>("LVersion")->setText(QStringLiteral("Ver HW 1.2 FW 3.4"));
        for (const View& v : kViews) {
            showView(d, v);
            EXPECT_EQ(ruvo::testing::cutTexts(*d.window), QStringList {}) << points << " pt, " << viewName(v);
            if (QLatin1String(v.page) != QLatin1String("GBConfig"))
                continue;
            for (const QChar digit : QStringLiteral("0123456789ABCDEF"))
                for (int i = 0; i < 6; ++i) {
                    const auto* mac = d.get<QLineEdit>(QStringLiteral("MAC%1_Edit").arg(i).toLatin1().constData());
                    EXPECT_TRUE(ruvo::testing::showsWholeText(*mac, QString(2, digit))) << points << " pt, MAC " << i;
                }
        }
        const QFontInfo window(d.window->font());
        for (const char* onI2CTabs : { "Label4", "Label54", "ScanI2CB", "HexaEdit" })
            EXPECT_EQ(QFontInfo(d.get(onI2CTabs)->font()).pointSize(), window.pointSize()) << onI2CTabs;
        EXPECT_EQ(window.pointSize(), points);
    }
    QApplication::setFont(before);
}

// The window is as large as its views need and can be made larger.
TEST(SetbenchWindow, TheWindowCanBeResized)
{
    WindowDriver d;
    EXPECT_GE(d.window->width(), d.window->minimumSizeHint().width());
    EXPECT_GE(d.window->height(), d.window->minimumSizeHint().height());
    const QSize larger = d.window->size() + QSize(200, 120);
    d.window->resize(larger);
    EXPECT_EQ(d.window->size(), larger);
    showView(d, { "GBConfig", "RuvoBOX_GB" });
    EXPECT_EQ(ruvo::testing::cutTexts(*d.window), QStringList {});
}

} // namespace

namespace {

TEST(SetbenchWindow, ConnectionMenuInItsOrder)
{
    WindowDriver d;
    auto* menu = d.get<QMenu>("MenuClient");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(withoutMnemonic(menu->title()), "Connection");
    QStringList entries;
    for (const QAction* a : menu->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : withoutMnemonic(a->text()));
    EXPECT_EQ(entries, (QStringList { "Scan network...", "IP Address easy config...", "-", "Open", "Close", "-", "Reset ARP",
                           "-", "Export settings…", "Import settings…" }));
    EXPECT_EQ(withoutMnemonic(d.action("MenuAbout")->text()), "About");
}

} // namespace

namespace {

// Each port's page sits inside its group box, clear of the group's title and of
// the settings page's own controls; the placeholders it replaced are gone.
TEST(SetbenchWindow, PagesSitInTheirGroupBoxes)
{
    WindowDriver d;
    showView(d, { "GBConfig", "Ruvo_GB" });
    struct Case {
        QWidget* page;
        const char* group;
    };
    const Case cases[] = {
        { d.window->uartPage(), "GBRS232" },
        { d.window->i2cPage(), "GBConfig" },
        { d.window->loadFilesPage(), "GBLoadFiles" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        ASSERT_NE(c.page, nullptr);
        auto* group = d.get<QGroupBox>(c.group);
        EXPECT_EQ(c.page->parentWidget(), group);
        EXPECT_TRUE(group->rect().contains(c.page->geometry())) << c.page->geometry().width();
    }
    // Nothing of the settings page lies under the I2C tabs.
    const QRect i2c = d.window->i2cPage()->geometry();
    for (QWidget* w : d.get<QGroupBox>("GBConfig")->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w != d.window->i2cPage() && !w->isHidden()) {
            EXPECT_FALSE(w->geometry().intersects(i2c)) << w->objectName().toStdString();
        }
    }
    // The UART page starts below its group's title.
    showView(d, { "GBRS232" });
    EXPECT_GE(d.window->uartPage()->y(), d.get<QGroupBox>("GBRS232")->fontMetrics().height());

    for (const char* name : { "I2C_PageControl", "CBFat24", "BSaveInc", "LBFiles", "RowDataMemo" })
        EXPECT_EQ(d.window->findChildren<QWidget*>(QString::fromLatin1(name)).size(), 1) << name;
    EXPECT_TRUE(d.get("CBFat24")->isHidden());
    EXPECT_TRUE(d.get("BSaveInc")->isHidden());
}

} // namespace

namespace {

// Every button, group and menu answers its own letter in each view, and Tab
// walks the connection group and the settings in reading order.
TEST(SetbenchWindow, KeyboardReachesEveryControl)
{
    WindowDriver d;
    EXPECT_EQ(ruvo::testing::withoutMnemonics(*d.window), QStringList {});
    for (const View& v : kViews) {
        showView(d, v);
        EXPECT_EQ(ruvo::testing::clashingMnemonics(*d.window), QStringList {}) << viewName(v);
    }

    showView(d, { "GBConfig", "Ruvo_GB" });
    const auto walk = [&](const char* from, int count) {
        QStringList order;
        QWidget* w = d.get(from);
        while (order.size() < count) {
            // The inner editor of a spin or combo box stands for its box.
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
                order << w->objectName();
            do
                w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(d.window.get()));
        }
        return order;
    };
    EXPECT_EQ(walk("EIPAdress", 4), (QStringList { "EIPAdress", "CBPort", "BOpen", "BClose" }));
    EXPECT_EQ(walk("BaudCB", 18),
        (QStringList { "BaudCB", "ChangeBaudB", "CBFlowCtrl", "TimeEdit", "ChangeTimeB", "IP0_Edit", "IP1_Edit",
            "IP2_Edit", "IP3_Edit", "ChangeIPB", "SubM0_Edit", "SubM1_Edit", "SubM2_Edit", "SubM3_Edit",
            "ChangeSubMaskB", "NameMod_Edit", "ChangeNameModB", "VoltWarningReadB" }));
}

// Under a dark palette, as a desktop's dark theme sets it, no field stays a light box.
TEST(SetbenchWindow, ADarkPaletteLeavesNoLightBoxes)
{
    const QPalette light = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(ruvo::testing::darkPalette());
    {
        WindowDriver d;
        for (const char* group : { "Ruvo_GB", "RuvoBOX_GB" }) {
            showView(d, { "GBConfig", group });
            QTest::qWait(20);
            EXPECT_EQ(ruvo::testing::lightBoxes(*d.window, { "QLineEdit", "QAbstractSpinBox", "QComboBox",
                          "QPlainTextEdit", "QAbstractItemView" }),
                QStringList {})
                << group;
        }
    }
    QApplication::setPalette(light);
}

} // namespace

namespace {

// Every control a person edits or clicks has a name of its own that says what
// it is, in every view; no name a screen reader reads (labels and groups
// included) carries padding spaces, while the visible texts stay as they are.
TEST(SetbenchWindow, AScreenReaderNamesEveryControl)
{
    WindowDriver d;
    for (const View& v : kViews) {
        showView(d, v);
        EXPECT_EQ(ruvo::testing::accessibleNameProblems(*d.window), QStringList {}) << viewName(v);
    }
    const std::pair<const char*, const char*> names[] = {
        { "EIPAdress", "Module IP address" },
        { "IP0_Edit", "IP address, byte 1" },
        { "SubM3_Edit", "Subnet mask, byte 4" },
        { "MAC5_Edit", "MAC address, byte 6" },
        { "TimeEdit", "TCP time-out in seconds" },
        { "CBTC2", "I/O line 3 is an input" },
        { "CBPC18", "I/O line 19 is high" },
        { "OutF_StateCB", "Output 16 is on" },
        { "ADF_StateCB", "Analog input 16 state" },
        { "ChangeTimeB", "Change the TCP time-out" },
        { "ChangeNameModB", "Change the device name" },
        { "SaveSetB", "Save user settings" },
        { "CR_CB", "Add the end byte CR, 0x0D" },
    };
    for (const auto& [control, name] : names)
        EXPECT_EQ(ruvo::testing::accessibleNameOf(d.get(control)), QString::fromUtf8(name)) << control;
    for (QWidget* w : d.window->findChildren<QWidget*>()) {
        const QString name = ruvo::testing::accessibleNameOf(w);
        EXPECT_EQ(name, name.simplified()) << w->objectName().toStdString();
    }
    // A combo box is read by what it is, whatever entry it shows, and is
    // still labelled by its label for readers that follow the relation.
    const std::tuple<const char*, const char*, const char*> boxes[] = {
        { "BaudCB", "Label8", "UART baud rate in bit/s" }, { "CBPort", "LabelPort", "Port" } };
    for (const auto& [box, label, name] : boxes) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(d.get(box));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(name)) << box;
        EXPECT_EQ(face->text(QAccessible::Value), d.get<QComboBox>(box)->currentText()) << box;
        EXPECT_EQ(face->role(), QAccessible::ComboBox) << box;
        bool labelled = false;
        for (const auto& [other, relation] : face->relations(QAccessible::Label))
            labelled = labelled || other->object() == d.get(label);
        EXPECT_TRUE(labelled) << box;
    }
    EXPECT_EQ(d.get<QPushButton>("ChangeTimeB")->text(), "C&hange ");
    EXPECT_EQ(d.get<QPushButton>("SaveSetB")->text(), "&Save user settings ");
}

// Enter in a setting's field writes it, as its own "Change" button does: each
// of the five has a way of its own from the keyboard.
TEST(SetbenchWindow, EnterInAFieldPressesItsChangeButton)
{
    WindowDriver d;
    showView(d, { "GBConfig", "Ruvo_GB" });
    const std::pair<QWidget*, const char*> cases[] = {
        { d.get<QComboBox>("BaudCB")->lineEdit(), "ChangeBaudB" },
        { d.get<QSpinBox>("TimeEdit"), "ChangeTimeB" },
        { d.get("IP0_Edit"), "ChangeIPB" },
        { d.get("IP3_Edit"), "ChangeIPB" },
        { d.get("SubM2_Edit"), "ChangeSubMaskB" },
        { d.get("NameMod_Edit"), "ChangeNameModB" },
    };
    for (const auto& [field, button] : cases) {
        QSignalSpy pressed(d.get<QPushButton>(button), &QPushButton::clicked);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(pressed.count(), 1) << button;
    }
    EXPECT_EQ(d.get<QComboBox>("BaudCB")->count(), 6) << "Enter adds no entry to the baud rates";
}

} // namespace
