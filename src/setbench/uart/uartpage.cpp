/*
 * Joins the UART form's widgets to the widget-free send and receive logic. A click takes the text
 * of its edit and the end byte boxes through uartSend(), and the result becomes an error box,
 * bytes for the connection or nothing. A received block goes through uartReceive(), whose result
 * is then carried out on the two memos with text cursors.
 */
#include "setbench/uart/uartpage.h"

#include "ui_uartpage.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>

namespace ruvo::setbench {

UartTerminalPage::UartTerminalPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::UartTerminalPage>())
{
    ui->setupUi(this);
    // The table's columns line up at tab stops.
    ui->BinDecHexRXMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Measured after the fixed font is set, since the width depends on it. Ten digits leave room
    // for the widest column, the eight binary digits.
    const int tab = ui->BinDecHexRXMemo->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 10;
    ui->BinDecHexRXMemo->setTabStopDistance(tab);
    // Each column's head stands over its column, one tab stop after the other.
    for (QLabel* head : { ui->Label36, ui->Label38, ui->Label37 })
        head->setFixedWidth(tab);
    // The memo's text starts inside its frame and document margin, so the heads are moved in by
    // the same amount.
    const int indent = ui->BinDecHexRXMemo->frameWidth()
        + static_cast<int>(ui->BinDecHexRXMemo->document()->documentMargin());
    ui->TableHeads->setContentsMargins(indent, 0, 0, 0);

    connect(ui->AsciiB, &QPushButton::clicked, this, &UartTerminalPage::AsciiBClick);
    connect(ui->HexB, &QPushButton::clicked, this, &UartTerminalPage::HexBClick);
    connect(ui->DecB, &QPushButton::clicked, this, &UartTerminalPage::DecBClick);
    connect(ui->ClearB, &QPushButton::clicked, this, &UartTerminalPage::ClearBClick);
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
UartTerminalPage::~UartTerminalPage() = default;

UartEndBytes UartTerminalPage::endBytes() const
{
    // The order must match the members of UartEndBytes; all four are bool, so a mix-up would still
    // compile.
    return { ui->NULL_CB->isChecked(), ui->CR_CB->isChecked(), ui->LF_CB->isChecked(), ui->CheckSum_CB->isChecked() };
}

void UartTerminalPage::send(UartSendMode mode, const QString& text)
{
    // Single-byte characters, as the serial line carries them.
    const QByteArray bytes = text.toLatin1();
    // The view points into `bytes`, which therefore has to live until the call returns.
    const UartSend r = uartSend(mode, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), endBytes());
    if (!r.error.empty()) {
        showPageBox(box_, this, QString::fromStdString(r.error), QStringLiteral("Error"), PageIcon::Error);
        return;
    }
    if (r.send)
        connection_.sendIfOpen(r.bytes);
}

void UartTerminalPage::AsciiBClick() { send(UartSendMode::Ascii, ui->AsciiEdit->text()); }
void UartTerminalPage::HexBClick() { send(UartSendMode::Hex, ui->HexEdit->text()); }
void UartTerminalPage::DecBClick() { send(UartSendMode::Decimal, ui->DecEdit->text()); }

void UartTerminalPage::ClearBClick()
{
    ui->RowDataMemo->clear();
    ui->BinDecHexRXMemo->clear();
}

int UartTerminalPage::memoLines(const QPlainTextEdit* memo)
{
    const QTextDocument* doc = memo->document();
    const int blocks = doc->blockCount();
    // Even an empty document has one block, so an empty last block is not counted: "a\n" has two
    // blocks and holds one line.
    return doc->lastBlock().text().isEmpty() ? blocks - 1 : blocks;
}

void UartTerminalPage::receive(const QByteArray& bytes)
{
    const ByteView block(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    // The line counts are taken before either memo is changed.
    const UartReceive r = uartReceive(block, memoLines(ui->RowDataMemo), memoLines(ui->BinDecHexRXMemo),
        ui->AddCR_CB->isChecked());
    if (r.clearText)
        ui->RowDataMemo->clear();
    if (r.clearTable)
        ui->BinDecHexRXMemo->clear();

    const QString text = QString::fromStdString(r.text);
    QTextCursor caret = ui->RowDataMemo->textCursor();
    if (r.asNewLine) {
        caret.movePosition(QTextCursor::End);
        // A break is needed only when the last line already has text.
        if (!caret.block().text().isEmpty())
            caret.insertText(QStringLiteral("\n"));
        caret.insertText(text + QLatin1Char('\n'));
    } else {
        // Inserting replaces whatever the user has selected in the memo.
        caret.insertText(text);
    }
    // textCursor() returned a copy, so the memo's own caret moves only when it is set back.
    ui->RowDataMemo->setTextCursor(caret);
    ui->RowDataMemo->ensureCursorVisible();

    QString top;
    for (const auto& line : r.tableLines)
        top += QString::fromStdString(line) + QLatin1Char('\n');
    // A separate cursor writes at the top, so a selection in the table memo is not replaced.
    QTextCursor start(ui->BinDecHexRXMemo->document());
    start.movePosition(QTextCursor::Start);
    start.insertText(top);
}

} // namespace ruvo::setbench
