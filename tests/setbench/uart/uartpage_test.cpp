// The UART terminal page as a widget on the offscreen platform, with the main
// window's connection replaced by a recorder.
#include "setbench/uart/uartpage.h"

#include "../pagehost/fakehost.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace ruvo::setbench;
using namespace ruvo::setbench::testing;

namespace {

// The tests drive the real widgets by object name and read the results from the host, which
// records sent bytes in host.sent and message boxes in host.boxes. Received data takes the
// opposite way: page.receive is called directly and the two memos are read back as plain text.
class UartPageTest : public HostedPageTest<UartTerminalPage> {
protected:
    void click(const char* button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }
    QString text() { return control<QPlainTextEdit>("RowDataMemo")->toPlainText(); }
    QString table() { return control<QPlainTextEdit>("BinDecHexRXMemo")->toPlainText(); }
};

} // namespace

// The three defaults are one byte sequence in three notations, for example v, 76 and 118. The test
// of the send buttons relies on this when it expects identical bytes from all three.
TEST_F(UartPageTest, StartsWithTheThreeDefaultTextsAndNoBoxChecked)
{
    EXPECT_EQ(control<QLineEdit>("AsciiEdit")->text(), "varnok");
    EXPECT_EQ(control<QLineEdit>("HexEdit")->text(), "76 61 72 6E 6F 6B");
    EXPECT_EQ(control<QLineEdit>("DecEdit")->text(), "118 97 114 110 111 107");
    for (const char* box : { "NULL_CB", "CR_CB", "LF_CB", "CheckSum_CB", "AddCR_CB" })
        EXPECT_FALSE(control<QCheckBox>(box)->isChecked()) << box;
    EXPECT_TRUE(control<QPlainTextEdit>("RowDataMemo")->isReadOnly());
}

TEST_F(UartPageTest, EachSendButtonSendsTheSameSixBytesAndTheEndBytes)
{
    control<QCheckBox>("CR_CB")->setChecked(true);
    control<QCheckBox>("LF_CB")->setChecked(true);
    for (const char* button : { "AsciiB", "HexB", "DecB" })
        click(button);
    const QByteArray expected = FakeHost::bytes({ 0x76, 0x61, 0x72, 0x6E, 0x6F, 0x6B, 0x0D, 0x0A });
    ASSERT_EQ(host.sent.size(), 3u);
    for (const auto& s : host.sent)
        EXPECT_EQ(s, expected);

    // CR and LF have to be off again, because the checksum would otherwise cover them and differ
    // from 3B 9D.
    control<QCheckBox>("CR_CB")->setChecked(false);
    control<QCheckBox>("LF_CB")->setChecked(false);
    control<QCheckBox>("CheckSum_CB")->setChecked(true);
    control<QLineEdit>("AsciiEdit")->setText("abc");
    click("AsciiB");
    EXPECT_EQ(host.sent.back(), FakeHost::bytes({ 0x61, 0x62, 0x63, 0x3B, 0x9D }));
}

TEST_F(UartPageTest, NothingIsSentWhenClosedEmptyOrRefused)
{
    // The default text is still in the field, so the closed connection is the only reason for
    // sending nothing here.
    host.open = false;
    click("AsciiB");
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(host.boxes.empty()) << "a closed connection says nothing";

    host.open = true;
    control<QLineEdit>("AsciiEdit")->clear();
    click("AsciiB");
    control<QLineEdit>("HexEdit")->setText("76 6G");
    click("HexB");
    EXPECT_TRUE(host.sent.empty());
    // The boxes add up over the whole test, so a count of one shows that the empty text was passed
    // over silently and only the bad hex token was reported.
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "'6G' is not a valid hexadecimal value");
}

TEST_F(UartPageTest, ReceivedBlocksFillBothMemos)
{
    page.receive(FakeHost::bytes({ 0x4F, 0x4B, 0x0D, 0x0A }));
    EXPECT_EQ(text(), "OK\n");
    const QStringList rows = table().split('\n');
    // Rows are newest first, so the first byte of the block, 4F, is in the fourth row. More
    // entries are allowed because a line break behind the last row makes split return an empty
    // string at the end.
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(rows[3], "01001111\t79\t0x4F\tO");
    EXPECT_EQ(rows[0], "00001010\t10\t0x0A\tLF");

    // Blocks run on where the caret stands; the newest byte is the first row.
    page.receive("ab");
    page.receive("c");
    EXPECT_EQ(text(), "OK\nabc");
    EXPECT_TRUE(table().startsWith("01100011\t99\t0x63\tc\n"));

    auto* memo = control<QPlainTextEdit>("RowDataMemo");
    QTextCursor caret = memo->textCursor();
    // Position 2 is behind "OK" and before the line break. textCursor returns a copy, so the move
    // takes effect only through setTextCursor.
    caret.setPosition(2);
    memo->setTextCursor(caret);
    page.receive("!");
    EXPECT_EQ(text(), "OK!\nabc");

    // With this box checked, blocks no longer go in at the caret, which was left in the first
    // line: "line" lands at the end, on a new line although "abc" had no line break behind it.
    control<QCheckBox>("AddCR_CB")->setChecked(true);
    page.receive("line");
    page.receive("next");
    EXPECT_EQ(text(), "OK!\nabc\nline\nnext\n");

    click("ClearB");
    EXPECT_EQ(text(), "");
    EXPECT_EQ(table(), "");
}

TEST_F(UartPageTest, MemosOfMoreThan200LinesAreEmptiedBeforeTheNextBlock)
{
    // The line break after each block makes the text grow by one line per one-byte block, in step
    // with the table, so both memos reach the limit at the same block.
    control<QCheckBox>("AddCR_CB")->setChecked(true);
    auto* memo = control<QPlainTextEdit>("RowDataMemo");
    auto* tableMemo = control<QPlainTextEdit>("BinDecHexRXMemo");
    for (int i = 0; i < 200; ++i)
        page.receive("x");
    EXPECT_EQ(UartTerminalPage::memoLines(memo), 200);
    EXPECT_EQ(UartTerminalPage::memoLines(tableMemo), 200);
    page.receive("y"); // 200 lines are not more than 200
    EXPECT_EQ(UartTerminalPage::memoLines(memo), 201);
    // Both memos hold 201 lines now, so they are emptied first and z is all that remains in
    // either.
    page.receive("z");
    EXPECT_EQ(text(), "z\n");
    EXPECT_EQ(UartTerminalPage::memoLines(tableMemo), 1);
}
