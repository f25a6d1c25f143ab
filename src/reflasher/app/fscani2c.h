#pragma once
// The I2C device scan dialog: every showing lists the I2C devices behind the
// chosen module (a scan over UDP with the main window's scanner), ordered by
// address; a click on a row makes that device the target of the *.bi2 upgrade.
// The scan runs on a worker thread, so the dialog keeps answering meanwhile;
// the main window's scanner then takes the records over.
#include "discovery/backgroundscan.h"
#include "discovery/records.h"
#include "discovery/scanner.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TFScanI2C;
}

class QTreeWidgetItem;

namespace ruvo::reflasher {

class TFormMain;

class TFScanI2C : public QDialog {
    Q_OBJECT
public:
    // The scan of the devices behind the module at `address`; it runs on the
    // worker thread, with the worker's scanner.
    using ScanFunction = std::function<void(discovery::VRKCScanVarnokDevice& scanner, const std::string& address)>;

    // `scanner` and `mainWindow` outlive the dialog.
    TFScanI2C(discovery::VRKCScanVarnokDevice& scanner, TFormMain* mainWindow);
    ~TFScanI2C() override;

    // The default asks the scanner for the bus scan and each device's information.
    void setScanFunction(ScanFunction f) { scan_ = std::move(f); }
    // The module's address, set by the main window before each showing.
    void setIpText(const QString& ip) { ip_ = ip; }
    const QString& ipText() const { return ip_; }

    // 1, -1 or 0 by plain character comparison of the first column.
    static int LVDevicesCompare(const QString& first, const QString& second);

    void BScanClick();
    void LVDevicesClick();
    bool scanning() const { return worker_.running(); }

signals:
    void scanFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    void FormClose();
    void showFound(discovery::VRKCScanVarnokDevice& found, const QString& scannedIp);

    std::unique_ptr<Ui::TFScanI2C> ui;
    discovery::VRKCScanVarnokDevice& scanner_;
    TFormMain* main_;
    QString ip_;
    ScanFunction scan_;
    discovery::BackgroundScan worker_ {this};
};

} // namespace ruvo::reflasher
