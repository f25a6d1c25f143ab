// The I2C page as a widget on the offscreen platform, with the main window's
// connection replaced by a recorder.
#include "setbench/i2cpage/i2cpage.h"

#include "../pagehost/fakehost.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::setbench;
using namespace ruvo::setbench::testing;

namespace {

// The tests work the page's widgets by mouse and keyboard, then look at what the host recorded:
// frames in host.sent, message boxes in host.boxes. Setting host.open to false plays a closed
// connection.
class I2CPageTest : public HostedPageTest<I2CPage> {
protected:
    QTabWidget* tabs() { return control<QTabWidget>("I2C_PageControl"); }
    QLineEdit* addressField() { return control<QLineEdit>("EI2CAddr"); }
    QSpinBox* addressSpin() { return control<QSpinBox>("CSI2CAddr"); }
    QListWidget* devices() { return control<QListWidget>("I2CDeviceListB"); }

    // Types `text` into the address field key by key, from an empty field.
    void typeAddress(const char* text)
    {
        // The prefix is set directly and the cursor put behind it, so that the page sees just the
        // digits as key presses. The argument must itself start with 0x, as its first two
        // characters are skipped: "0x5A" types 5 and A.
        addressField()->setText("0x");
        addressField()->setCursorPosition(2);
        QTest::keyClicks(addressField(), QString::fromLatin1(text + 2));
    }

    static const QByteArray kScan;
};

// A scan carries no data, so its length field is zero; its transaction id is zero too and does not
// come from the request counter.
const QByteArray I2CPageTest::kScan = FakeHost::bytes({ 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFA });

} // namespace

TEST_F(I2CPageTest, StartsOnTheScanTab)
{
    EXPECT_EQ(tabs()->currentWidget()->objectName(), "ScanI2CTB");
    EXPECT_EQ(tabs()->tabText(0), "Read - Write");
    EXPECT_EQ(tabs()->tabText(1), "Scan Bus");
    EXPECT_EQ(addressField()->text(), "0x");
    EXPECT_EQ(control<QSpinBox>("CSReadNbBytes")->maximum(), 50);
    EXPECT_EQ(addressSpin()->maximum(), 127);
    // The page opens on the scan tab, yet only a later change to that tab sends a scan.
    EXPECT_TRUE(host.sent.empty()) << "no scan before the user asks";
}

TEST_F(I2CPageTest, SendBuildsTheTransactionWithTheCountersId)
{
    tabs()->setCurrentIndex(0);
    typeAddress("0x50");
    EXPECT_EQ(addressSpin()->value(), 0x50);
    control<QLineEdit>("HexaEdit")->setText("A2 3F");
    control<QSpinBox>("CSReadNbBytes")->setValue(2);
    QTest::mouseClick(control<QPushButton>("HexaB"), Qt::LeftButton);
    ASSERT_EQ(host.sent.size(), 1u);
    // After the function code come id 1 and length 5, then the five data bytes: address 50, two
    // bytes to write, A2 3F, and two bytes to read. The 16-bit words, with the odd last byte
    // padded to 0x0200, add up to 0xF44E, and its complement is the closing 0B B1.
    EXPECT_EQ(host.sent[0], FakeHost::bytes({ 0x00, 0x07, 0x00, 0x01, 0x00, 0x05, 0x50, 0x02, 0xA2, 0x3F, 0x02, 0x0B, 0xB1 }));

    // Closed: nothing goes out, nothing is said, but the count moves on.
    host.open = false;
    // This click uses up id 2 although no frame leaves.
    QTest::mouseClick(control<QPushButton>("HexaB"), Qt::LeftButton);
    EXPECT_EQ(host.sent.size(), 1u);
    EXPECT_TRUE(host.boxes.empty());
    host.open = true;
    // A bad character: a box, nothing sent.
    control<QLineEdit>("HexaEdit")->setText("A2 3G");
    // The refused text takes id 3, which is why the next frame that goes out carries 4.
    QTest::mouseClick(control<QPushButton>("HexaB"), Qt::LeftButton);
    EXPECT_EQ(host.sent.size(), 1u);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].caption, "Error");
    control<QLineEdit>("HexaEdit")->clear();
    QTest::mouseClick(control<QPushButton>("HexaB"), Qt::LeftButton);
    ASSERT_EQ(host.sent.size(), 2u);
    // The four bytes from offset 2 are the id and the length. With nothing to write, the data
    // shrinks to address, a zero write count and the read count, three bytes.
    EXPECT_EQ(host.sent[1].mid(2, 4), FakeHost::bytes({ 0x00, 0x04, 0x00, 0x03 })) << "id 4, read only";
    EXPECT_EQ(page.requestCounter().count(), 4u);
}

TEST_F(I2CPageTest, TheAddressFieldAndTheSpinBoxFollowEachOther)
{
    struct Case {
        const char* typed;
        const char* field;
        int spin;
    };
    // The field takes only what can still become an address up to 0x7F, so 9 is refused as a first
    // digit and G anywhere. With one digit, as in 0x5, the spin box is left at 0; it follows once
    // both digits are there.
    const Case cases[] = {
        { "0x9", "0x", 0 },
        { "0x5G", "0x5", 0 },
        { "0x5A", "0x5A", 90 },
        { "0x7F", "0x7F", 127 },
    };
    for (const auto& c : cases) {
        addressSpin()->setValue(0);
        typeAddress(c.typed);
        EXPECT_EQ(addressField()->text(), c.field) << c.typed;
        EXPECT_EQ(addressSpin()->value(), c.spin) << c.typed;
    }
    // The spin box clamps 200 to its maximum of 127, the value the last case left, so the field
    // still reads 0x7F.
    addressSpin()->setValue(200);
    EXPECT_EQ(addressSpin()->value(), 127);
    EXPECT_EQ(addressField()->text(), "0x7F");
    addressSpin()->setValue(8);
    EXPECT_EQ(addressField()->text(), "0x08");
    // Deleting the prefix brings it back.
    addressField()->setText("5");
    EXPECT_EQ(addressField()->text(), "0x");
}

TEST_F(I2CPageTest, ScanTabButtonAndAnswers)
{
    // The page starts on the scan tab, so it has to leave it first for the return to count as a
    // change.
    tabs()->setCurrentIndex(0);
    EXPECT_TRUE(host.sent.empty()) << "the Read - Write tab sends nothing";
    tabs()->setCurrentIndex(1);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0], kScan);

    // Each data byte of a scan answer is one device address and becomes one row.
    EXPECT_TRUE(page.receiveFrame({ 0x0006, 0, { 0x50, 0x52 } }));
    EXPECT_EQ(devices()->count(), 2);
    EXPECT_EQ(devices()->item(0)->text(), "0x50");
    EXPECT_EQ(control<QLabel>("NbI2CDeviceLabel")->text(), "2");

    QTest::mouseClick(control<QPushButton>("ScanI2CB"), Qt::LeftButton);
    EXPECT_EQ(devices()->count(), 0) << "cleared when the scan goes out";
    EXPECT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(control<QLabel>("NbI2CDeviceLabel")->text(), "2") << "the count waits for the answer";

    // Picking a device fills the address and shows Read - Write without a scan.
    page.receiveFrame({ 0x0006, 0, { 0x52 } });
    devices()->setCurrentRow(0);
    // Mouse events of a list go to its viewport, and the row's rectangle is in viewport
    // coordinates.
    QTest::mouseClick(devices()->viewport(), Qt::LeftButton, {}, devices()->visualItemRect(devices()->item(0)).center());
    EXPECT_EQ(addressField()->text(), "0x52");
    EXPECT_EQ(addressSpin()->value(), 0x52);
    EXPECT_EQ(tabs()->currentIndex(), 0);
    EXPECT_EQ(host.sent.size(), 2u);
}

TEST_F(I2CPageTest, TransactionAnswersAndErrors)
{
    auto* memo = control<QPlainTextEdit>("MI2CRXData");
    // These three function codes share one display: each answer adds a line, with a space after
    // every byte.
    for (int function : { 0x0008, 0x0003, 0x0004 })
        EXPECT_TRUE(page.receiveFrame({ static_cast<std::uint16_t>(function), 1, { 0x12, 0x34, 0x56, 0x87 } }));
    EXPECT_EQ(memo->toPlainText(), "12 34 56 87 \n12 34 56 87 \n12 34 56 87 ");

    // Three lines are there already, and 198 more make 201. The limit is looked at before a line
    // is added, so 201 lines can stand until the next answer empties the memo.
    for (int i = 0; i < 198; ++i)
        page.receiveFrame({ 0x0008, 1, { 0x87 } });
    EXPECT_EQ(memo->document()->blockCount(), 201);
    page.receiveFrame({ 0x0008, 1, { 0x01, 0x87 } });
    EXPECT_EQ(memo->toPlainText(), "01 87 ") << "more than 200 lines: emptied first";

    // The data byte is the error number quoted in the box.
    EXPECT_TRUE(page.receiveFrame({ 0x0009, 0, { 2 } }));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "I2C bus timeout (error = 2).");
    EXPECT_EQ(host.boxes[0].caption, "Error");
    EXPECT_EQ(host.boxes[0].icon, PageIcon::Warning);

    // A function code the page does not handle returns false, where the handled ones above return
    // true.
    EXPECT_FALSE(page.receiveFrame({ 0x0023, 0, { 0x00 } }));
}
