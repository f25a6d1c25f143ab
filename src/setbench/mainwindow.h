#pragma once
// Setbench's main window: the connection group, the port chooser, menus and
// status bar, the start page and the pages of the three ports. It owns the
// module link (modulelink.h: the one TCP connection, its checks and the main
// port's reassembly) and the scanner of the scan dialog, and wires the link to
// the controls. What a button sends and how an answer fills the fields is page
// logic (pagerequests.h, pagestate.h); this class moves values between it and the controls.
// The I2C, UART terminal and web files pages are widgets of their own that
// borrow the connection and take the bytes read for them (pagehosting.cpp).
#include "common/runcontrol/modulelock.h"
#include "discovery/records.h"
#include "discovery/scanner.h"
#include "moduleconfig/configsequence.h"
#include "moduleconfig/settingsjson.h"
#include "protocol/frame.h"
#include "setbench/mainport.h"
#include "setbench/modulelink.h"
#include "setbench/pagehost/pagehost.h"
#include "setbench/pagestate.h"

#include <QByteArray>
#include <QHash>
#include <QMainWindow>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace Ui {
class TFormMain;
}
namespace ruvo::discovery {
class TFormChangeIPAdd;
class TScanUDPForm;
}
namespace ruvo::widgets {
class RecentValues;
class ElidedLabel;
class TAboutForm;
}

namespace ruvo::setbench {

class AddressGuard;
class I2CPage;
class LoadFilesPage;
class UartTerminalPage;

struct SetbenchSettings {
    QUrl dbProductPage { QStringLiteral("http://www.varnok.example/ruvo-tcp-db") };
    QUrl boxProductPage { QStringLiteral("http://www.varnok.example/ruvo-tcp-box") };
    // A connect that neither succeeds nor fails (a module that drops the
    // packets) is given up after this long.
    int connectTimeoutMs = LinkTimes {}.connectTimeoutMs;
    // The program name the last address, port and folders are remembered under
    // for the user; empty: nothing is remembered (window tests).
    QString rememberedProgram;
    // A request of the main port whose answer does not come within this long
    // ends the connection: the module is gone or stopped.
    int answerTimeoutMs = LinkTimes {}.answerTimeoutMs;
    // A main-port connection quiet for this long gets a harmless read (the
    // firmware version, not shown), whose answer must come within
    // `idleAnswerMs`: keep-alive alone does not see a module that stopped
    // while its network stack still answers, and nobody may be asking anything.
    int idleCheckMs = LinkTimes {}.idleCheckMs;
    int idleAnswerMs = LinkTimes {}.idleAnswerMs;
};

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(SetbenchSettings settings = {}, QWidget* parent = nullptr);
    ~TFormMain() override;

    // The windows the entry creates beside the main window; they live as long as it.
    void setScanForm(discovery::TScanUDPForm* form);
    void setAboutForm(widgets::TAboutForm* form);
    void setChangeIPForm(discovery::TFormChangeIPAdd* form) { changeIPForm_ = form; }
    discovery::VRKCScanVarnokDevice& scanner() { return scanner_; }
    // The check of the address changes (tests replace its discovery).
    AddressGuard& addressGuard() { return *addressGuard_; }
    const SetbenchSettings& settings() const { return settings_; }
    void setConnectTimeout(int ms);
    void setAnswerTimeout(int ms);

    QString statusText() const;
    // The status bar's name of the connected module: its name and address
    // ("Pump 3 (192.168.16.100)"), the address alone while its name is not
    // known, empty while no connection is open.
    QString moduleText() const;
    // A log that cannot be written (a full disk, a folder this user may not
    // write) stays said in the status bar while the window is open.
    void showLogTrouble(const QString& text);
    QString logTroubleText() const;
    bool isConnected() const;
    // What the page shows, read from the controls.
    PageState pageState() const;

    // The pages of the three ports' group boxes.
    I2CPage* i2cPage() const { return i2cPage_; }
    UartTerminalPage* uartPage() const { return uartPage_; }
    LoadFilesPage* loadFilesPage() const { return loadFilesPage_; }

    // Connection group and menus.
    void MenuOpenClick();
    void BOpenClick();
    void MenuCloseClick();
    void BCloseClick();
    void Scannetwork1Click();
    void IPAddresseasyconfig1Click();
    void ResetARP1Click();
    void MenuAboutClick();
    // The module's settings to and from a settings file (settingstransfer.cpp).
    void MenuExportSettingsClick();
    void MenuImportSettingsClick();
    // The scan dialog's pick.
    void scanFormPick(const discovery::VRKCVarnokDevice& device);

    // Settings page.
    void ChangeBaudBClick();
    void ChangeTimeBClick();
    void ChangeIPBClick();
    void ChangeSubMaskBClick();
    void ChangeNameModBClick();
    void ReadSetBClick();
    void SaveSetBClick();
    void RestoreSetBClick();
    void RestoreFacSetBClick();
    void VoltWarningReadBClick();
    // A/D and I/O groups.
    void ADGetValueBClick();
    void ReadIOBClick();
    void WriteIOBClick();
    void Read_BoxBClick();
    void Write_BoxBClick();
    void CBTCClick(int line);
    void AD_ThresholdTBChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Every frame or byte string that went out on the connection, idle checks aside.
    void sent(const QByteArray& bytes);
    // The harmless read of a quiet main-port connection went out.
    void idleChecked();
    // A variable answer has been shown.
    void answerShown();
    // Connected, disconnected or failed: the window is idle or connected again.
    void connectionSettled();
    // An export or import of the settings has ended (its outcome shown).
    void settingsTransferEnded();

private:
    void openOnChosenPort();
    void connectTo(const std::array<std::uint8_t, 4>& address, quint16 port);
    void sendBytes(const ByteBuffer& bytes);
    void sendBytes(const QByteArray& bytes);
    void setIdleButtons();
    void showStartPage();
    void setStatus(const QString& text);
    void showModule();
    void fitLayout();
    void letEnterWriteSettings();

    void linkConnected();
    void linkDisconnected(bool failed);
    void linkConnectFailed();
    void linkConnectTimedOut();
    void linkBytesArrived(const QByteArray& bytes);
    void showEmptiedPage();
    void dispatchFrame(const protocol::Frame& frame);
    void showAnswer(ByteView answer);
    void showPageState(const PageState& page);
    void sendAddress(const std::array<QString, 4>& fields, const QString& what, bool mask);
    // From the first write on a connection the module's lock is held; false when another run holds it.
    bool lockForWrites();

    // Runs a settings job on its own connection, with `step` in the status bar
    // until it ends; `then` gets its result.
    void runSettingsJob(moduleconfig::ConfigJob job, const QString& step,
        std::function<void(const moduleconfig::ConfigResult&)> then);
    void endSettingsTransfer(const QString& status);
    // `context`: the adapters and a discovery just made, when the file names an address or mask.
    void importChecked(const QString& file, const moduleconfig::ParsedDocument& doc, bool reopen,
        std::shared_ptr<const discovery::AddressContext> context, bool allowUnreachable);

    // The pages: made and given the connection once, told what arrives for them.
    void hostPages();
    PageConnection pageConnection();
    void uartReceive(const QByteArray& bytes);
    void handleUploadAnswer(const QByteArray& bytes);
    void connectionEndedForPages();

    std::unique_ptr<Ui::TFormMain> ui;
    SetbenchSettings settings_;
    QLabel* statusPanel_ = nullptr;
    QLabel* modulePanel_ = nullptr;
    widgets::ElidedLabel* logPanel_ = nullptr;
    widgets::RecentValues* recentAddresses_ = nullptr;
    // The names modules reported or the scan listed, by address.
    QHash<QString, QString> moduleNames_;
    ModuleLink* link_ = nullptr;
    discovery::VRKCScanVarnokDevice scanner_;
    discovery::TScanUDPForm* scanForm_ = nullptr;
    widgets::TAboutForm* aboutForm_ = nullptr;
    discovery::TFormChangeIPAdd* changeIPForm_ = nullptr;
    I2CPage* i2cPage_ = nullptr;
    UartTerminalPage* uartPage_ = nullptr;
    LoadFilesPage* loadFilesPage_ = nullptr;
    AddressGuard* addressGuard_ = nullptr;
    ModuleLocks writeLocks_;

    std::array<QCheckBox*, kIoLines> directionBoxes_ {};
    std::array<QCheckBox*, kIoLines> stateBoxes_ {};
    std::array<QLabel*, kAdInputs> adLabels_ {};
    std::array<QCheckBox*, kBoxChannels> inputStateBoxes_ {};
    std::array<QLabel*, kBoxChannels> inputVoltLabels_ {};
    std::array<QCheckBox*, kBoxChannels> outputBoxes_ {};
    std::array<QLineEdit*, 4> ipEdits_ {};
    std::array<QLineEdit*, 4> maskEdits_ {};
    std::array<QLineEdit*, 6> macEdits_ {};
};

// Says a log that cannot be written in `window`'s status bar, once per
// process, also one found before the window was there (holdLogTrouble).
void sayLogTroubleIn(TFormMain& window);

} // namespace ruvo::setbench
