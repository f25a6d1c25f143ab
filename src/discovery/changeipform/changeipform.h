#pragma once
// The IP address change dialog: pick a module from a discovery scan, pick the
// local adapter whose network it shall join, type the last number of the new
// address and send the change by the module's MAC address. The dialog owns a
// scanner of its own; the list rows point to that scanner's records.
#include "common/runcontrol/modulelock.h"
#include "discovery/addresscheck.h"
#include "discovery/backgroundscan.h"
#include "discovery/records.h"
#include "discovery/reportsink.h"
#include "discovery/scanner.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class TFormChangeIPAdd;
}

namespace ruvo::discovery {

// What the dialog asks of the network. The defaults call the scanner; tests
// replace them to drive the dialog without sending anything. The module scan
// runs on a worker thread with a scanner of its own, whose records the
// dialog's scanner then takes over.
struct ChangeIPNetwork {
    std::function<void(VRKCScanVarnokDevice&)> scanDevices; // also the discovery just before a change
    std::function<void(VRKCScanVarnokDevice&)> scanBoards;
    std::function<bool(VRKCScanVarnokDevice&, const std::string& address)> ping;
    std::function<bool(VRKCScanVarnokDevice&, const VRKCVarnokDevice&, const VRKCNetBoard&, const std::string&)>
        changeAddress;
    // The adapters with their real masks for the address check; empty (or
    // none listed): the adapter list of step 2 serves.
    std::function<std::vector<LocalSubnet>()> adapters;

    static ChangeIPNetwork scanner();
};

class TFormChangeIPAdd : public QDialog {
    Q_OBJECT
public:
    // True for Yes. The default is a warning box with the buttons Yes and No.
    using QuestionFunction = std::function<bool(QWidget* parent, const QString& text, const QString& caption)>;
    // A box with an OK button. The default is an error box.
    using MessageFunction = std::function<void(QWidget* parent, const QString& text, const QString& caption)>;

    static constexpr int kWaitTime = 500;
    static constexpr const char* kAddressInUse
        = "This IP Address is already used in your network. Do you really want to change it?";

    explicit TFormChangeIPAdd(QWidget* parent = nullptr, ScannerSettings settings = ScannerSettings::setbench());
    ~TFormChangeIPAdd() override;

    VRKCScanVarnokDevice& scanner() { return scanner_; }
    void setNetwork(ChangeIPNetwork network) { network_ = std::move(network); }
    void setQuestionFunction(QuestionFunction f) { ask_ = std::move(f); }
    void setMessageFunction(MessageFunction f) { tell_ = std::move(f); }
    // Where the dialog's own errors go; the default is the reporter with the
    // source file ChangeIPAddForm.
    void setReportSink(ReportSink sink) { report_ = std::move(sink); }

    // 1, 2 or 3: the group box that is visible.
    int step() const;
    bool scanning() const { return worker_.running(); }

    // Ascending by the first column's text, plain character comparison.
    static int ScanVarnokDevicesListVCompare(const QString& first, const QString& second);
    static int ScanNetworkBoardListVCompare(const QString& first, const QString& second);

    void FormShow();
    void BScanClick();
    void ScanVarnokDevicesListVClick();
    void ScanNetworkBoardListVClick();
    void BackBClick();
    void ChangeIPAddDeviceBClick();

signals:
    // A scan of the module list has ended and the list is filled.
    void scanFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStep(int step);
    void fillAddressStep(const VRKCVarnokDevice& device, const VRKCNetBoard& board);
    const VRKCVarnokDevice* selectedDevice() const;
    const VRKCNetBoard* selectedBoard() const;
    void setSendButtonsEnabled(bool enabled);
    // After the discovery made just before the change: judge the new address, then send it.
    void judgeAndSend(const std::vector<SeenModule>& seen, const std::string& newAddress, const QString& address);
    void sendChange(const std::string& newAddress, const QString& address);
    std::vector<LocalSubnet> adapterSubnets() const;
    // The module's locks while the change goes out; false when another run holds it.
    bool lockModule(const VRKCVarnokDevice& device, const std::string& newAddress);
    void showFound(VRKCScanVarnokDevice& found);
    void reportError(int line, const char* function, const std::string& message) const;

    std::unique_ptr<Ui::TFormChangeIPAdd> ui;
    VRKCScanVarnokDevice scanner_;
    ChangeIPNetwork network_;
    QuestionFunction ask_;
    MessageFunction tell_;
    ReportSink report_;
    BackgroundScan worker_ { this };
    ModuleLocks locks_;
};

} // namespace ruvo::discovery
