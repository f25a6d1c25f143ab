/*
 * Connects the I2C widgets to the page logic, which builds the requests and words the answers.
 * Clicks send a request through the lent connection and return at once; the answers arrive later
 * through receiveFrame. The hex address field and the spin box update each other, and comparing
 * before each write ends that exchange.
 */
#include "setbench/i2cpage/i2cpage.h"

#include "common/widgets/fieldwidth.h"
#include "ui_i2cpage.h"

namespace ruvo::setbench {

namespace {

constexpr int kReadWriteTab = 0;
constexpr int kScanTab = 1;

// One byte per character, so the logic can pick digits by their position in the field.
std::string latin1(const QString& s)
{
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

} // namespace

I2CPage::I2CPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::I2CPage>())
{
    ui->setupUi(this);
    // Set before the signals are connected, so building the page starts no scan.
    ui->I2C_PageControl->setCurrentIndex(kScanTab);
    widgets::fitFieldTo(ui->EI2CAddr, QStringLiteral("0x7F"), widgets::FieldFit::Exactly);

    connect(ui->HexaB, &QPushButton::clicked, this, &I2CPage::HexaBClick);
    connect(ui->ScanI2CB, &QPushButton::clicked, this, &I2CPage::ScanI2CBClick);
    connect(ui->I2C_PageControl, &QTabWidget::currentChanged, this, &I2CPage::I2C_PageControlChange);
    connect(ui->I2CDeviceListB, &QListWidget::itemClicked, this, [this] { I2CDeviceListBClick(); });
    connect(ui->EI2CAddr, &QLineEdit::textChanged, this, &I2CPage::EI2CAddrChange);
    connect(ui->CSI2CAddr, &QSpinBox::textChanged, this, &I2CPage::CSI2CAddrChange);
}

I2CPage::~I2CPage() = default;

void I2CPage::HexaBClick()
{
    const std::uint16_t id = counter_.next(); // counted even when nothing goes out
    const auto request = i2cSendRequest(id, ui->CSI2CAddr->value(), latin1(ui->HexaEdit->text()),
        ui->CSReadNbBytes->value());
    if (!request.ok) {
        showPageBox(box_, this, QString::fromStdString(request.error), QStringLiteral("Error"), PageIcon::Error);
        return;
    }
    connection_.sendIfOpen(request.frame);
}

void I2CPage::ScanI2CBClick()
{
    // Emptied at the request because the answer appends its entries. The count label keeps its old
    // text until the answer comes.
    ui->I2CDeviceListB->clear();
    connection_.sendIfOpen(i2cScanRequest());
}

void I2CPage::I2C_PageControlChange(int index)
{
    if (index == kScanTab && !switchingTab_)
        ScanI2CBClick();
}

void I2CPage::clearModuleValues()
{
    ui->I2CDeviceListB->clear();
    ui->NbI2CDeviceLabel->clear();
    ui->MI2CRXData->clear();
}

void I2CPage::I2CDeviceListBClick()
{
    const auto selected = ui->I2CDeviceListB->selectedItems();
    if (selected.isEmpty())
        return;
    // Runs EI2CAddrChange, so picking "0x50" has also set the spin box to 80 before the tab
    // changes.
    ui->EI2CAddr->setText(selected.first()->text());
    switchingTab_ = true;
    ui->I2C_PageControl->setCurrentIndex(kReadWriteTab);
    switchingTab_ = false;
}

// For "0x1a" with the spin box elsewhere, the spin box is set to 26, its handler writes "0x1A"
// back, and the next run finds 26 already there and stops.
void I2CPage::EI2CAddrChange()
{
    const auto change = addressFieldChanged(latin1(ui->EI2CAddr->text()));
    const QString text = QString::fromStdString(change.text);
    if (text != ui->EI2CAddr->text()) {
        // The nested run updates the spin box: "0x123" is cut to "0x12", and that run sets 18.
        // This call must then return, as its own result describes the old text.
        ui->EI2CAddr->setText(text); // runs this handler again on the new text
        if (change.selectAll)
            ui->EI2CAddr->selectAll();
        return;
    }
    if (change.selectAll)
        ui->EI2CAddr->selectAll();
    if (change.spinValue && *change.spinValue != ui->CSI2CAddr->value())
        ui->CSI2CAddr->setValue(*change.spinValue);
}

void I2CPage::CSI2CAddrChange()
{
    const auto hex = addressSpinChanged(latin1(ui->CSI2CAddr->text()));
    if (hex && QString::fromStdString(*hex) != ui->EI2CAddr->text())
        ui->EI2CAddr->setText(QString::fromStdString(*hex));
}

void I2CPage::addAnswerLine(const QString& line)
{
    QPlainTextEdit* memo = ui->MI2CRXData;
    // An empty document still has one block, so it is counted as zero lines separately.
    const int lines = memo->document()->isEmpty() ? 0 : memo->document()->blockCount();
    if (lines > kI2CMemoLineLimit)
        memo->clear();
    memo->appendPlainText(line);
}

bool I2CPage::receiveFrame(const protocol::Frame& frame)
{
    switch (i2cAnswerKind(frame.function)) {
    case I2CAnswerKind::Transaction:
        addAnswerLine(QString::fromStdString(i2cAnswerLine(frame.data)));
        return true;
    case I2CAnswerKind::Scan: {
        const auto result = i2cScanResult(frame.data);
        // Adds to whatever the list holds, while the count label is replaced.
        for (const auto& entry : result.entries)
            ui->I2CDeviceListB->addItem(QString::fromStdString(entry));
        ui->NbI2CDeviceLabel->setText(QString::fromStdString(result.count));
        return true;
    }
    case I2CAnswerKind::Error:
        showPageBox(box_, this, QString::fromStdString(i2cErrorAnswerText(frame.data)), QStringLiteral("Error"),
            PageIcon::Warning);
        return true;
    case I2CAnswerKind::None:
        break;
    }
    // Tells the caller that the page did not take the frame.
    return false;
}

} // namespace ruvo::setbench
