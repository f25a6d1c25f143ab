// The main window without a module: its start state, the address checks
// before a connection, the menu's neighbour reset and buttons that send
// nothing while no connection is open.
#include "../common/qtprint.h"
#include "common/arpreset.h"
#include "common/widgets/aboutform.h"
#include "common/widgets/urlopener.h"
#include "setbench/i2cpage/i2cpage.h"
#include "setbench/uart/uartpage.h"
#include "setbench/webfiles/loadfilespage.h"
#include "windowdriver.h"

#include <QMenu>

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::setbench;
using namespace ruvo::setbench::testing;

namespace {

TEST(SetbenchWindow, StartsOnTheStartPageWithItsDefaults)
{
    WindowDriver d;
    EXPECT_EQ(d.window->windowTitle(), "Ruvo-TCP ressource application");
    EXPECT_EQ(d.window->size(), QSize(759, 546));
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

// Every caption has the room it needs in its place: nothing is cut off.
TEST(SetbenchWindow, CaptionsFitTheirControls)
{
    WindowDriver d;
    std::vector<QWidget*> captioned;
    for (auto* w : d.window->findChildren<QLabel*>())
        if (!w->text().isEmpty() && !w->wordWrap())
            captioned.push_back(w);
    for (auto* w : d.window->findChildren<QAbstractButton*>())
        if (!w->text().isEmpty())
            captioned.push_back(w);
    ASSERT_FALSE(captioned.empty());
    for (QWidget* w : captioned) {
        if (w->objectName() == "StatusPanel")
            continue;
        // A push button's size hint has a style minimum; its caption needs the text and a margin.
        const auto* push = qobject_cast<QPushButton*>(w);
        const int needed = push ? push->fontMetrics().horizontalAdvance(push->text()) + 12 : w->sizeHint().width();
        EXPECT_GE(w->width(), needed) << w->objectName().toStdString();
    }
}

} // namespace

namespace {

TEST(SetbenchWindow, ConnectionMenuInItsOrder)
{
    WindowDriver d;
    auto* menu = d.get<QMenu>("MenuClient");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "Connection");
    QStringList entries;
    for (const QAction* a : menu->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries, (QStringList { "Scan network...", "IP Address easy config...", "-", "Open", "Close", "-", "Reset ARP",
                           "-", "&Export settings…", "&Import settings…" }));
    EXPECT_EQ(d.action("MenuAbout")->text(), "About");
}

} // namespace

namespace {

// Each port's page sits inside its group box, clear of the group's title and of
// the settings page's own controls; the placeholders it replaced are gone.
TEST(SetbenchWindow, PagesSitInTheirGroupBoxes)
{
    WindowDriver d;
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
    EXPECT_EQ(d.window->i2cPage()->geometry(), QRect(370, 286, 372, 146));
    // The UART page starts below its group's title.
    EXPECT_GE(d.window->uartPage()->y(), d.get<QGroupBox>("GBRS232")->fontMetrics().height());

    for (const char* name : { "I2C_PageControl", "CBFat24", "BSaveInc", "LBFiles", "RowDataMemo" })
        EXPECT_EQ(d.window->findChildren<QWidget*>(QString::fromLatin1(name)).size(), 1) << name;
    EXPECT_TRUE(d.get("CBFat24")->isHidden());
    EXPECT_TRUE(d.get("BSaveInc")->isHidden());
}

} // namespace
