#pragma once
// The scan devices dialog of both programs: every showing starts a discovery
// scan and lists the modules that answered, ordered by MAC address; a click on
// a row hands its record to the owner. The scan runs on a worker thread, so the
// dialog shows "Processing..." and keeps answering meanwhile; the records found
// are then taken over by the owner's scanner, which the rows point into.
#include "discovery/backgroundscan.h"
#include "discovery/records.h"
#include "discovery/scanner.h"

#include <QDialog>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTreeWidgetItem;

namespace Ui {
class TScanUDPForm;
}

namespace ruvo::discovery {

struct ScanFormOptions {
    QString caption;
    QSize clientSize;
    bool stayOnTop = false;
    // Each showing moves the dialog this far from the owner's top-left corner;
    // nothing: centred on the owner.
    std::optional<QPoint> offsetFromOwner;
    // The settings the owner's scanner is made with.
    ScannerSettings scannerSettings;

    static ScanFormOptions setbench();
    static ScanFormOptions reflasher();
};

class TScanUDPForm : public QDialog {
    Q_OBJECT
public:
    using PickFunction = std::function<void(const VRKCVarnokDevice& device)>;
    using ScanFunction = std::function<void(VRKCScanVarnokDevice& scanner)>;

    // `scanner` and `owner` belong to the owner's main window and outlive the dialog.
    TScanUDPForm(ScanFormOptions options, VRKCScanVarnokDevice& scanner, QWidget* owner);
    ~TScanUDPForm() override;

    // What a click on a row does (the owner's choice).
    void setPickFunction(PickFunction f) { pick_ = std::move(f); }
    // Runs after the dialog has been closed and its list emptied.
    void setCloseFunction(std::function<void()> f) { closed_ = std::move(f); }
    // The scan itself; the default asks the scanner for a discovery scan. It
    // runs on the worker thread, with the worker's scanner.
    void setScanFunction(ScanFunction f) { scan_ = std::move(f); }
    bool scanning() const { return worker_.running(); }

    // Sort order of the list: 1, -1 or 0 by plain character comparison of the
    // first column (the MAC address).
    static int LVDevicesCompare(const QString& first, const QString& second);
    // The record a row points to; nothing for the "Processing..." row.
    static const VRKCVarnokDevice* recordOf(const QTreeWidgetItem* row);

    void BScanClick();
    void LVDevicesClick();

signals:
    void scanFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    void FormClose();
    void addDeviceRow(const VRKCVarnokDevice& device);
    void showFound(VRKCScanVarnokDevice& found);

    std::unique_ptr<Ui::TScanUDPForm> ui;
    ScanFormOptions options_;
    VRKCScanVarnokDevice& scanner_;
    QWidget* owner_;
    PickFunction pick_;
    ScanFunction scan_;
    std::function<void()> closed_;
    BackgroundScan worker_ { this };
};

} // namespace ruvo::discovery
