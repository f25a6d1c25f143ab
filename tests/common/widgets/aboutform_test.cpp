// The About box: texts of each program, placement against the main window,
// one box however often it is shown, and the two links.
#include "common/widgets/aboutform.h"
#include "common/widgets/clicklabel.h"
#include "common/widgets/urlopener.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace ruvo::widgets;

namespace {

QString labelText(const QWidget& box, const char* name)
{
    const auto* label = box.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

class AboutBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The opener is set for the whole process and holds this fixture's address, so TearDown()
        // must replace it before the fixture is gone.
        setUrlOpener([this](const QUrl& url) { opened.push_back(url); });
        owner.resize(300, 200);
        owner.move(100, 80);
        owner.show();
    }
    void TearDown() override { setUrlOpener({}); }

    QMainWindow owner;
    std::vector<QUrl> opened;
};

TEST_F(AboutBox, SetbenchBoxSetsItsVersionAtEachShowingAndFollowsTheMainWindow)
{
    TAboutForm box(AboutOptions::setbench(), &owner);
    EXPECT_GE(box.width(), 169);
    EXPECT_EQ(box.height(), 135);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(labelText(box, "LabelTitre"), QStringLiteral("Ruvo-TCP controller"));
    // A missing label would pass here as well; the exact comparison after showAbout() rules that
    // out.
    EXPECT_NE(labelText(box, "LabelVersion"), QStringLiteral("Version 3.09 (06/03/2013)"));

    box.showAbout();
    EXPECT_EQ(labelText(box, "LabelVersion"), QStringLiteral("Version 3.09 (06/03/2013)"));
    // The owner stands at (100, 80), so the box is expected at (150, 130); after the move to (240,
    // 160) below it is (290, 210).
    EXPECT_EQ(box.pos(), owner.pos() + QPoint(50, 50));
    EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Shown again after the main window moved: the same box, placed anew.
    box.close();
    owner.move(240, 160);
    box.showAbout();
    // The second call meets a box that is already visible, which must stay visible and in its
    // place.
    box.showAbout();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.pos(), owner.pos() + QPoint(50, 50));
    EXPECT_EQ(QApplication::topLevelWidgets().count(&box), 1);
}

TEST_F(AboutBox, ReflasherBoxStaysOnTopWithItsVersionFromCreation)
{
    TAboutForm box(AboutOptions::reflasher(), &owner);
    EXPECT_EQ(labelText(box, "LabelVersion"), QStringLiteral("Version 2.14 (15.03.16)"));
    EXPECT_EQ(labelText(box, "LabelTitre"), QStringLiteral("Varnok firmware upgrader"));
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_GE(box.width(), 192);
    EXPECT_EQ(box.height(), 115);
    EXPECT_EQ(box.findChild<QWidget*>(QStringLiteral("MailImage"))->y(), 72);
    // The box has not been shown, so isVisible() would be false for every child. isVisibleTo()
    // tells whether the label would appear together with the box.
    EXPECT_FALSE(box.findChild<QWidget*>(QStringLiteral("Label1"))->isVisibleTo(&box));
}

TEST_F(AboutBox, EveryTextFitsItsLabelInsideTheBox)
{
    for (const auto& options : { AboutOptions::setbench(), AboutOptions::reflasher() }) {
        TAboutForm box(options, &owner);
        box.showAbout();
        SCOPED_TRACE(options.title.toStdString());
        for (auto* label : box.findChildren<QLabel*>()) {
            // Only labels on show with a text are measured; a label without text, such as one
            // holding a picture, has no text to cut.
            if (label->isHidden() || label->text().isEmpty())
                continue;
            SCOPED_TRACE(label->objectName().toStdString());
            EXPECT_GE(label->width(), label->sizeHint().width());
            EXPECT_GE(label->x(), 0);
            EXPECT_LE(label->geometry().right(), box.width());
        }
        const QRect mail = box.findChild<QWidget*>(QStringLiteral("MailImage"))->geometry();
        const QRect http = box.findChild<QWidget*>(QStringLiteral("HttpLabel"))->geometry();
        // The two links must not overlap, or a click meant for one could reach the other.
        EXPECT_FALSE(mail.intersects(http));
        EXPECT_LE(mail.right(), box.width());
        box.close();
    }
}

TEST_F(AboutBox, LinkAndEnvelopeOpenTheSiteAndANewMail)
{
    const auto options = AboutOptions::setbench();
    TAboutForm box(options, &owner);
    box.showAbout();
    auto* http = box.findChild<ClickLabel*>(QStringLiteral("HttpLabel"));
    auto* mail = box.findChild<ClickLabel*>(QStringLiteral("MailImage"));
    // Both pointers are used by the clicks that follow, so a missing label has to end the test
    // here.
    ASSERT_TRUE(http && mail);
    QTest::mouseClick(http, Qt::LeftButton);
    QTest::mouseClick(mail, Qt::LeftButton);
    // The entries are read by index next, so the count is asserted. They stand in click order: the
    // site first, then the mail.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl(options.webAddress));
    EXPECT_EQ(opened[1].scheme(), QStringLiteral("mailto"));
    // A mailto URL has no host part; the whole address is its path.
    EXPECT_EQ(opened[1].path(), options.mailAddress);
    EXPECT_FALSE(mail->pixmap().isNull());
}

} // namespace
