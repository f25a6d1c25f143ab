#include "reflasher/app/fscani2c.h"

#include "common/network/iptext.h"
#include "discovery/scanform/devicelist.h"
#include "discovery/scanform/devicerow.h"
#include "reflasher/app/formmain.h"
#include "ui_fscani2c.h"

#include <QLayout>
#include <QShowEvent>
#include <QTreeWidgetItem>

namespace ruvo::reflasher {

using discovery::DeviceRow;
using discovery::fittingColumnWidth;
using discovery::setColumnWidths;
using discovery::setUpDeviceList;

namespace {
const QString kProcessing = QStringLiteral("Processing...");
}

TFScanI2C::TFScanI2C(discovery::VRKCScanVarnokDevice& scanner, TFormMain* mainWindow)
    : QDialog(nullptr)
    , ui(std::make_unique<Ui::TFScanI2C>())
    , scanner_(scanner)
    , main_(mainWindow)
    , scan_([](discovery::VRKCScanVarnokDevice& s, const std::string& address) { s.scanI2CDevice(address); })
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // Fixed width, the height may grow; the list follows the dialog's size.
    setFixedWidth(434);
    setMinimumHeight(330);
    resize(434, 330);

    // The first column also holds "Processing..." while a scan runs; the name
    // takes the rest of the list's width, known once the layout has placed it.
    layout()->activate();
    setColumnWidths(*ui->LVDevices, {fittingColumnWidth(*ui->LVDevices, kProcessing, 80), 40, 50, 50}, 120);
    setUpDeviceList(*ui->LVDevices, [this] { LVDevicesClick(); });

    connect(ui->BScan, &QPushButton::clicked, this, &TFScanI2C::BScanClick);
    connect(ui->BClose, &QPushButton::clicked, this, &QDialog::reject);
}

TFScanI2C::~TFScanI2C() = default;

int TFScanI2C::LVDevicesCompare(const QString& first, const QString& second)
{
    return DeviceRow::compareText(first, second);
}

void TFScanI2C::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFScanI2C::FormShow()
{
    if (main_)
        move(main_->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    if (ip_ == QLatin1String("0") || !checkIpText(ip_.toStdString())) {
        // The main window opens the dialog only for a chosen module.
        if (main_)
            main_->endProcess(0);
        return;
    }
    BScanClick();
}

void TFScanI2C::BScanClick()
{
    ui->LStateUDP->setText(QStringLiteral("Start scanning..."));
    ui->LIPScan->setText(ip_);
    ui->LVDevices->clear();
    ui->BScan->setEnabled(false);
    new QTreeWidgetItem(ui->LVDevices, QStringList {kProcessing});
    if (worker_.running())
        return; // the scan under way fills the list, or starts again for another module
    const QString ip = ip_;
    worker_.start(
        scanner_, [scan = scan_, address = ip.toStdString()](discovery::VRKCScanVarnokDevice& s) { scan(s, address); },
        [this, ip](discovery::VRKCScanVarnokDevice& found) { showFound(found, ip); });
}

void TFScanI2C::showFound(discovery::VRKCScanVarnokDevice& found, const QString& scannedIp)
{
    // Shown again for another module while this scan ran: that module's scan follows.
    if (scannedIp != ip_) {
        BScanClick();
        return;
    }
    // The rows are gone before the scanner replaces its records.
    ui->LVDevices->clear();
    scanner_.takeI2CDevicesOf(found);
    for (const auto& device : scanner_.i2cDeviceList()) {
        new DeviceRow(ui->LVDevices,
            QStringList {QString::fromStdString(device->i2cAddressText), QString::fromStdString(device->typeText),
                QString::fromStdString(device->fwVersionText), QString::fromStdString(device->hwVersionText),
                QString::fromLatin1(device->name)},
            *device);
    }
    ui->LVDevices->sortItems(0, Qt::AscendingOrder);

    ui->BScan->setEnabled(true);
    ui->LStateUDP->setText(QStringLiteral("Scan finished"));
    emit scanFinished();
}

void TFScanI2C::LVDevicesClick()
{
    QTreeWidgetItem* row = ui->LVDevices->currentItem();
    const discovery::VRKCVarnokDevice* device = DeviceRow::recordOf(row);
    // A dialog the first click of a double click closed picks nothing more.
    if (!device || !row->isSelected() || !isVisible())
        return;
    if (main_)
        main_->i2cDevicePicked(*device);
    hide();
}

// Closing by the title bar, by Escape or by "Close" ends here.
void TFScanI2C::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFScanI2C::FormClose()
{
    hide();
    if (main_)
        main_->show();
    ui->LVDevices->clear();
}

} // namespace ruvo::reflasher
