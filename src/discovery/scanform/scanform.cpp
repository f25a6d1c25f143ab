#include "discovery/scanform/scanform.h"

#include "discovery/scanform/devicelist.h"
#include "discovery/scanform/devicerow.h"
#include "ui_scanform.h"

#include <QLayout>
#include <QTreeWidgetItem>

namespace ruvo::discovery {

namespace {

// The name bytes as shown: a zero byte ends the name.
QString nameText(const std::string& bytes)
{
    return QString::fromLatin1(bytes.substr(0, bytes.find('\0')));
}

} // namespace

ScanFormOptions ScanFormOptions::setbench()
{
    ScanFormOptions o;
    o.caption = QStringLiteral("Scan devices");
    o.clientSize = QSize(576, 232);
    o.offsetFromOwner = QPoint(10, 40);
    o.scannerSettings = ScannerSettings::setbench();
    return o;
}

ScanFormOptions ScanFormOptions::reflasher()
{
    ScanFormOptions o;
    o.caption = QStringLiteral("Firmware upgrader - Scan devices");
    o.clientSize = QSize(576, 273);
    o.stayOnTop = true;
    o.scannerSettings = ScannerSettings::reflasher();
    return o;
}

TScanUDPForm::TScanUDPForm(ScanFormOptions options, VRKCScanVarnokDevice& scanner, QWidget* owner)
    : QDialog(nullptr)
    , ui(std::make_unique<Ui::TScanUDPForm>())
    , options_(std::move(options))
    , scanner_(scanner)
    , owner_(owner)
    , scan_([](VRKCScanVarnokDevice& s) { s.scanVarnokDevice(); })
{
    ui->setupUi(this);
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    if (options_.stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setWindowTitle(options_.caption);
    setFixedSize(options_.clientSize);
    // The list's width is known once the layout has placed it.
    layout()->activate();

    // The set widths, widened where this font needs more for a whole MAC or IP address.
    QTreeWidget& list = *ui->LVDevices;
    setColumnWidths(list,
        { fittingColumnWidth(list, QStringLiteral("00-00-00-00-00-00"), 120),
            fittingColumnWidth(list, QStringLiteral("255.255.255.255"), 100), 40, 50, 50 },
        120);
    list.setSortingEnabled(false);
    setUpDeviceList(list, [this] { LVDevicesClick(); });

    connect(ui->BScan, &QPushButton::clicked, this, &TScanUDPForm::BScanClick);
    connect(ui->BClose, &QPushButton::clicked, this, &QDialog::reject);
}

TScanUDPForm::~TScanUDPForm() = default;

int TScanUDPForm::LVDevicesCompare(const QString& first, const QString& second)
{
    return DeviceRow::compareText(first, second);
}

const VRKCVarnokDevice* TScanUDPForm::recordOf(const QTreeWidgetItem* row)
{
    return DeviceRow::recordOf(row);
}

void TScanUDPForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TScanUDPForm::FormShow()
{
    if (owner_) {
        if (options_.offsetFromOwner)
            move(owner_->pos() + *options_.offsetFromOwner);
        else
            move(owner_->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    BScanClick();
}

void TScanUDPForm::BScanClick()
{
    ui->LStateUDP->setText(QStringLiteral("Start scanning..."));
    ui->LIPScan->setText(QStringLiteral("255.255.255.255"));
    ui->LVDevices->clear();
    ui->BScan->setEnabled(false);
    new QTreeWidgetItem(ui->LVDevices, QStringList { QStringLiteral("Processing...") });
    if (worker_.running())
        return; // shown again while a scan was under way: that scan fills the list
    worker_.start(scanner_, scan_, [this](VRKCScanVarnokDevice& found) { showFound(found); });
}

void TScanUDPForm::showFound(VRKCScanVarnokDevice& found)
{
    // The rows are gone before the scanner replaces its records, so no row
    // ever points to a freed record.
    ui->LVDevices->clear();
    scanner_.takeDevicesOf(found);
    for (const auto& device : scanner_.deviceList())
        addDeviceRow(*device);
    ui->LVDevices->sortItems(0, Qt::AscendingOrder);

    ui->BScan->setEnabled(true);
    ui->LStateUDP->setText(QStringLiteral("Scan finished"));
    emit scanFinished();
}

void TScanUDPForm::addDeviceRow(const VRKCVarnokDevice& device)
{
    new DeviceRow(ui->LVDevices,
        QStringList { QString::fromStdString(device.macAddress), QString::fromStdString(device.ipAddress),
            QString::fromStdString(device.typeText), QString::fromStdString(device.fwVersionText),
            QString::fromStdString(device.hwVersionText), nameText(device.name) },
        device);
}

void TScanUDPForm::LVDevicesClick()
{
    const VRKCVarnokDevice* device = recordOf(ui->LVDevices->currentItem());
    // A dialog the first click of a double click closed picks nothing more.
    if (!device || !ui->LVDevices->currentItem()->isSelected() || !isVisible())
        return;
    if (pick_)
        pick_(*device);
}

// Closing by the title bar, by Escape, by "Close" or by a pick all end here.
void TScanUDPForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TScanUDPForm::FormClose()
{
    ui->LVDevices->clear();
    if (closed_)
        closed_();
}

} // namespace ruvo::discovery
