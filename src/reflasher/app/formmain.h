#pragma once
// Reflasher's main window: the chosen module and I2C device, the three images,
// the Start button, the state text and the progress bar. It owns the upgrade
// engine, the scanner that the scan dialogs and the engine's ping use, and the
// loaded images; in batch mode it starts the one upgrade when it is first shown
// and ends the process at the outcome. A module may also be chosen by typing
// its address: a discovery request to that address alone fills the window as a
// pick from the scan dialog does.
#include "common/runcontrol/modulelock.h"
#include "discovery/records.h"
#include "discovery/scanner.h"
#include "reflasher/app/imageslots.h"
#include "reflasher/app/modulechoice.h"
#include "reflasher/app/statepanel.h"
#include "reflasher/engine/vrkcreflasher.h"
#include "reflasher/images/imageloader.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TFormMain;
}

class QPushButton;

namespace ruvo::discovery {
class TScanUDPForm;
}
namespace ruvo::widgets {
class TAboutForm;
}

namespace ruvo::reflasher {

class TFScanI2C;

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // A Yes/No box; true for Yes.
    using QuestionFunction = std::function<bool(const QString& text, const QString& caption)>;
    // A file-open dialog for one existing file; the empty text when cancelled.
    using FileChooser = ImageSlots::FileChooser;
    // Ends the process with this exit code once control is back in the event loop.
    using EndProcessFunction = std::function<void(int exitCode)>;
    // Receives each state-text line and progress step in batch mode.
    using LineEcho = StatePanel::LineEcho;
    // Asks for the module at a typed address (see ModuleChoice::Lookup).
    using ModuleLookup = ModuleChoice::Lookup;

    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // False when the engine could not be made (reported); the program then ends.
    bool engineCreated() const { return engine_ != nullptr; }
    VRKCReflasher* engine() { return engine_.get(); }
    discovery::VRKCScanVarnokDevice& scanner() { return *scanner_; }
    const ImageSet& images() const { return imageSlots_->images(); }

    void setDialogs(discovery::TScanUDPForm* scanDialog, widgets::TAboutForm* about, TFScanI2C* i2cDialog);
    void setQuestionFunction(QuestionFunction f) { question_ = std::move(f); }
    void setFileChooser(FileChooser f) { chooseFile_ = std::move(f); }
    void setEndProcessFunction(EndProcessFunction f) { endProcess_ = std::move(f); }
    void setLineEcho(LineEcho f) { state_->setEcho(std::move(f)); }
    // A line of the state text that no upgrade step wrote (the log that cannot be written).
    void showNote(const QString& line) { state_->addLine(line); }
    // Remember the recent addresses and the image folders per user under this
    // program name (before the first show); empty: nothing is remembered. The
    // address field then starts with the last address and offers the recent
    // ones in its drop-down.
    void setRememberedProgram(const QString& program);
    void setModuleLookup(ModuleLookup f) { moduleChoice_->setLookup(std::move(f)); }
    // True while a typed address is being asked for.
    bool lookingUp() const { return moduleChoice_->lookingUp(); }
    // True from an accepted start until the engine's outcome: nothing the
    // person does in the window reaches the target or the images meanwhile.
    bool upgradeRunning() const;
    void endProcess(int exitCode);

    // Control groups, shown or hidden together.
    void showBinGroup(bool visible);
    void showWebGroup(bool visible);
    void showI2CGroup(bool addressControls, bool fileControls);

    // A module picked in the scan devices dialog.
    void modulePicked(const discovery::VRKCVarnokDevice& device);
    // An address confirmed by Enter, by a pick from the drop-down or by leaving
    // the field after a change: the module there, if it answers, becomes the
    // target. The address of the module already chosen changes nothing.
    void EIPAdressExit();
    // An I2C device picked in the I2C device scan dialog.
    void i2cDevicePicked(const discovery::VRKCVarnokDevice& device);

    // The engine's notifications.
    void onUpgradeEvent(UpgradeEvent kind, int percent, const std::string& text);

    // A batch run stopped by a signal: the run ends where it is, one line names the
    // step that was cut (log and echo), and the process ends with code 1.
    void interruptBatch();

    void BScanClick();
    void BScanI2CBusClick();
    void BOpenFileBinClick();
    void BOpenFileBi2Click();
    void BOpenFileWebClick();
    void BClearBinFileClick();
    void BClearBi2FileClick();
    void BClearWebFileClick();
    void BStartClick();
    void MenuAboutClick();
    void MenuResetARPClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose(int exitCode);

    // The file dialog for one image, unless an upgrade runs.
    void openFile(ImageKind kind);
    void clearFile(ImageKind kind);
    // The module whose answer fills the window (from the scan dialog or a typed address).
    void showModule(const discovery::VRKCVarnokDevice& device);
    // No module chosen: Start waits for one.
    void forgetModule();
    bool startUpgrade();
    // A web image with no file erases every page: batch mode needs
    // -AllowEmptyWeb, the window asks. False when the upgrade must not start.
    bool emptyWebAccepted();
    // One run per module: false (said and, in batch mode, the end) when another run holds it.
    bool lockTarget(const QString& ip);
    void setActionButtonsEnabled(bool enabled);
    QString deviceVersionText(VersionValue firmware, VersionValue hardware) const;
    QList<QPushButton*> actionButtons() const;

    std::unique_ptr<Ui::TFormMain> ui;
    std::unique_ptr<discovery::VRKCScanVarnokDevice> scanner_;
    std::unique_ptr<VRKCReflasher> engine_;
    std::unique_ptr<StatePanel> state_;       // made once the form is
    std::unique_ptr<ImageSlots> imageSlots_; // made once the form is
    ModuleLocks locks_; // the target's, from the start to the outcome
    std::unique_ptr<ModuleChoice> moduleChoice_; // made once the scanner is

    discovery::TScanUDPForm* scanDialog_ = nullptr;
    widgets::TAboutForm* about_ = nullptr;
    TFScanI2C* i2cDialog_ = nullptr;

    QuestionFunction question_;
    FileChooser chooseFile_;
    QString rememberedProgram_;
    EndProcessFunction endProcess_;
    bool batchStarted_ = false;
    bool startedByButton_ = false; // Start was accepted and its outcome has not come yet
};

// Reflasher's application name in the reporter and its log file names.
inline const QString kReflasherApplicationName = QStringLiteral("Varnok - Firmware upgrader");

} // namespace ruvo::reflasher
