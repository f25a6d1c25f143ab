/*
 * Runs the upgrader's main window, from the choice of a module and its images to the outcome of an
 * upgrade. A start, by button or by batch mode at the first show, passes emptyWebAccepted(),
 * startUpgrade() and lockTarget() on its way to the engine, whose progress and result come back
 * through onUpgradeEvent(). The chosen addresses live in targetSettings(), which the window, the
 * device picks and batch mode share. While the engine is not idle, device picks, file changes and
 * second starts are turned away, because the engine works with pointers to the images in
 * imageSlots_. In batch mode the outcome becomes the exit code.
 */
#include "reflasher/app/formmain.h"

#include "common/logging/reporter.h"
#include "common/network/arpreset.h"
#include "common/network/iptext.h"
#include "common/widgets/aboutform.h"
#include "discovery/scanform/scanform.h"
#include "reflasher/app/fscani2c.h"
#include "reflasher/app/standarddialogs.h"
#include "reflasher/app/targetsettings.h"
#include "reflasher/engine/interruption.h"
#include "webcontent/webimagecheck.h"
#include "ui_formmain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMetaObject>
#include <QScreen>

#include <initializer_list>
#include <utility>

namespace ruvo::reflasher {

namespace {

constexpr int kScannerWaitMs = 500;

QString text(const std::string& s) { return QString::fromStdString(s); }

const QString kNoVersions = QStringLiteral("--.-- / --.--");

// "2.10 / 1.0" as a discovery answer gives it; "NA" for a device without a hardware version.
QString answeredVersionText(const discovery::VRKCVarnokDevice& device)
{
    return text(device.fwVersionText) + QStringLiteral(" / ")
        + (device.hwVersion[0] != 0 ? text(device.hwVersionText) : QStringLiteral("NA"));
}

void setAllVisible(std::initializer_list<QWidget*> widgets, bool visible)
{
    for (QWidget* w : widgets)
        w->setVisible(visible);
}

} // namespace

// The parts are built in the order they need each other: the callbacks of imageSlots_ and
// moduleChoice_ write to state_, and moduleChoice_ is handed *scanner_, so both must exist before
// them. The callbacks capture this and must not be called once the window is gone.
TFormMain::TFormMain(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TFormMain>())
{
    ui->setupUi(this);
    state_ = std::make_unique<StatePanel>(*ui->MBootLoaderState);
    // The third label of each set shows the version of the new image; web images have no such
    // label, hence the null.
    imageSlots_ = std::make_unique<ImageSlots>(ImageLabels {ui->LBinFile, ui->LBinFileLength, ui->LNewVersion},
        ImageLabels {ui->LBi2File, ui->LBi2FileLength, ui->LNewI2CVersion},
        ImageLabels {ui->LWebFile, ui->LWebFileLength, nullptr}, [this](const QString& line) { state_->addLine(line); });
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The client area is 638 x 311 below the menu bar.
    setFixedSize(638, 311 + ui->menubar->sizeHint().height());

    question_ = [this](const QString& t, const QString& caption) { return askWithBox(this, t, caption); };
    chooseFile_ = [this](const QString& filter, const QString& folder) { return chooseWithDialog(this, filter, folder); };
    endProcess_ = [](int code) {
        // Queued, so that it also works before the event loop has started.
        QMetaObject::invokeMethod(
            qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    };

    connect(ui->BScan, &QPushButton::clicked, this, &TFormMain::BScanClick);
    connect(ui->BScanI2CBus, &QPushButton::clicked, this, &TFormMain::BScanI2CBusClick);
    connect(ui->BOpenFileBin, &QPushButton::clicked, this, &TFormMain::BOpenFileBinClick);
    connect(ui->BOpenFileBi2, &QPushButton::clicked, this, &TFormMain::BOpenFileBi2Click);
    connect(ui->BOpenFileWeb, &QPushButton::clicked, this, &TFormMain::BOpenFileWebClick);
    connect(ui->BClearBinFile, &QPushButton::clicked, this, &TFormMain::BClearBinFileClick);
    connect(ui->BClearBi2File, &QPushButton::clicked, this, &TFormMain::BClearBi2FileClick);
    connect(ui->BClearWebFile, &QPushButton::clicked, this, &TFormMain::BClearWebFileClick);
    connect(ui->BStart, &QPushButton::clicked, this, &TFormMain::BStartClick);
    connect(ui->MenuAbout, &QAction::triggered, this, &TFormMain::MenuAboutClick);
    connect(ui->MenuResetARP, &QAction::triggered, this, &TFormMain::MenuResetARPClick);

    engine_ = std::make_unique<VRKCReflasher>(
        [this](UpgradeEvent kind, int percent, const std::string& t) { onUpgradeEvent(kind, percent, t); });
    // question_ is looked up at each call, so a function assigned to the member later is also the
    // one the engine asks through.
    engine_->setQuestionFunction(
        [this](const std::string& t, const std::string& caption) { return question_(text(t), text(caption)); });
    scanner_ = std::make_unique<discovery::VRKCScanVarnokDevice>(kScannerWaitMs);
    moduleChoice_ = std::make_unique<ModuleChoice>(*ui->EIPAdress, *scanner_, this,
        ModuleChoice::WindowHooks {
            [this] { return upgradeRunning(); },
            [this](const discovery::VRKCVarnokDevice& device) { showModule(device); },
            [this] { forgetModule(); },
            [this](const QString& line) { state_->addLine(line); },
        });
    FormCreate();
}

TFormMain::~TFormMain()
{
    // The engine goes before the images it may still point to.
    engine_.reset();
}

// Each pointer may be null: the handlers test theirs before use and then do nothing with that
// dialog.
void TFormMain::setDialogs(discovery::TScanUDPForm* scanDialog, widgets::TAboutForm* about, TFScanI2C* i2cDialog)
{
    scanDialog_ = scanDialog;
    about_ = about;
    i2cDialog_ = i2cDialog;
}

// The name is kept in two places: here for the file dialogs that openFile() starts, and in
// moduleChoice_. Change it through this method so that the two stay equal.
void TFormMain::setRememberedProgram(const QString& program)
{
    rememberedProgram_ = program;
    moduleChoice_->setRememberedProgram(program);
}

void TFormMain::endProcess(int exitCode)
{
    if (endProcess_)
        endProcess_(exitCode);
}

// Hides the file and I2C groups until a module is chosen, then centres the window on the free part
// of its screen. With a free area 1920 wide starting at 0, the centre is at 959, and half the
// width of 638 is 319, so the left edge lands at 640.
void TFormMain::FormCreate()
{
    showBinGroup(false);
    showWebGroup(false);
    showI2CGroup(false, false);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TFormMain::showBinGroup(bool visible)
{
    setAllVisible({ui->BOpenFileBin, ui->BClearBinFile, ui->LBinFileDef, ui->LBinFile, ui->LBinFileLengthDef,
                      ui->LBinFileLength, ui->LOldVersionDef, ui->LOldVersion, ui->LNewVersionDef, ui->LNewVersion},
        visible);
}

void TFormMain::showWebGroup(bool visible)
{
    setAllVisible({ui->BOpenFileWeb, ui->BClearWebFile, ui->LWebFileDef, ui->LWebFile, ui->LWebFileLengthDef,
                      ui->LWebFileLength},
        visible);
}

// The two flags give three stages: both off at the start, address controls alone once a suitable
// module is chosen, and both on after an I2C device is picked.
void TFormMain::showI2CGroup(bool addressControls, bool fileControls)
{
    setAllVisible({ui->BScanI2CBus, ui->EI2CAddress, ui->LI2CAddress}, addressControls);
    setAllVisible({ui->BOpenFileBi2, ui->BClearBi2File, ui->LBi2FileDef, ui->LBi2File, ui->LBi2FileLengthDef,
                      ui->LBi2FileLength, ui->LOldI2CVersionDef, ui->LOldI2CVersion, ui->LNewI2CVersionDef,
                      ui->LNewI2CVersion},
        fileControls);
}

void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window that comes back from being minimised is not shown anew.
    if (!event->spontaneous())
        FormShow();
}

// Runs at each show the program itself causes, including the return from the scan dialogs, and
// fills the address fields from the settings. In batch mode the first run also loads the images
// and starts the upgrade.
void TFormMain::FormShow()
{
    const TargetSettings& target = targetSettings();
    moduleChoice_->showRecentAddresses();
    if (target.targetIp != kNoTarget) {
        ui->EIPAdress->setText(target.targetIp);
        ui->BScanI2CBus->setEnabled(true);
        ui->EI2CAddress->setText(target.targetI2CAddress == kNoI2CAddress ? QString() : target.targetI2CAddress);
    } else {
        // The last module's address, ready for Enter: nothing is chosen until it answers.
        ui->EIPAdress->setText(moduleChoice_->recentAddresses().value(0));
        ui->EI2CAddress->clear();
        ui->BStart->setEnabled(false);
        ui->BScanI2CBus->setEnabled(false);
    }

    // The window can be shown more than once, but batchStarted_ lets the batch run begin a single
    // time.
    if (!target.batchMode || batchStarted_)
        return;
    batchStarted_ = true;
    setActionButtonsEnabled(false);
    // Each load error goes to the error report and is also echoed. A failed load ends the process
    // with 2, the code for a refused command line or image, before anything is sent to the module.
    const bool loaded = imageSlots_->loadForBatch(target, [this](const std::string& message) {
        reportImageError(message);
        state_->echo(text(message));
    });
    if (!loaded) {
        endProcess(2);
        return;
    }
    if (!emptyWebAccepted()) {
        endProcess(2);
        return;
    }
    // A refused start sends Failed, which ends the process.
    startUpgrade();
}

// Common path of the button and of batch mode. False means that no run was started; after a
// refused lock, lockTarget() has already told the user and either re-enabled the buttons or ended
// the process.
bool TFormMain::startUpgrade()
{
    const TargetSettings& target = targetSettings();
    if (!engine_)
        return false;
    // Done before the lock is tried, so an address whose start is then refused is remembered too.
    if (target.targetIp != kNoTarget)
        moduleChoice_->rememberAddress(target.targetIp);
    if (!lockTarget(target.targetIp))
        return false;
    // The engine gets pointers into this set, null for a kind that is not loaded. They must stay
    // valid for the whole run, which is why openFile() and clearFile() do nothing meanwhile and
    // FormClose() drops the engine first.
    const ImageSet& images = imageSlots_->images();
    return engine_->startUpgrade(target.targetIp.toStdString(), target.i2cAddressValue(),
        images.bin ? &*images.bin : nullptr, images.bi2 ? &*images.bi2 : nullptr,
        images.web ? &*images.web : nullptr, target.batchMode);
}

// Takes the locks that keep two upgrades off the same module. Locks left from an earlier start are
// released first. The result is true when the locks are held, and also for an address that cannot
// be parsed, in which case none is held.
bool TFormMain::lockTarget(const QString& ip)
{
    locks_.releaseAll();
    const auto address = parseIpText(ip.toStdString());
    if (!address)
        return true; // the engine refuses the address itself
    LockAttempt got = locks_.take(moduleAddressKey(*address, engine_->portOffset()), ip.toStdString());
    // The second lock, on the MAC address, is tried only when the first was granted and
    // moduleChoice_ knows a MAC for this address. Its result replaces the first, so either refusal
    // ends in the branch below.
    if (const auto* mac = moduleChoice_->macAt(ip); got.taken && mac)
        got = locks_.take(moduleMacKey(*mac, engine_->portOffset()), ip.toStdString());
    if (got.taken)
        return true;
    // The address lock may have been granted before the MAC lock was refused; it must not stay
    // behind.
    locks_.releaseAll();
    const QString reason = ip + QStringLiteral(": ") + text(got.refusal);
    if (targetSettings().batchMode) {
        reportText(reason); // the log, and standard error
        endProcess(1);
    } else {
        state_->addLine(reason);
        reportText(reason);
        // The engine was never started, so no Failed event will come to undo the disabling done in
        // BStartClick().
        setActionButtonsEnabled(true);
        showMessageBox(reason, QStringLiteral("Error"), BoxIcon::Warning);
    }
    return false;
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // A batch run closed before its outcome did not upgrade anything: a script must not read success.
    const bool interrupted = engine_ && engine_->getState() != kIdleState;
    // The interrupted flag has to be worked out before this call, because FormClose() destroys the
    // engine whose state it reads.
    FormClose(targetSettings().batchMode && interrupted ? 1 : 0);
}

// Closes without a question when there is no engine or it is idle. Otherwise the user decides, in
// batch mode too, and a refusal makes closeEvent() ignore the event.
bool TFormMain::FormCloseQuery()
{
    if (!engine_ || engine_->getState() == kIdleState)
        return true;
    return question_(QStringLiteral("The Firmware update process is not finished,\nAre you sur you want to close application ?"),
        QStringLiteral("Close application"));
}

// After this engine_ is null, and upgradeRunning() then answers false. Code that can still run
// later has to test the pointer before using it.
void TFormMain::FormClose(int exitCode)
{
    // The engine stops before the images it borrowed are released.
    engine_.reset();
    locks_.releaseAll();
    imageSlots_->release();
    endProcess(exitCode);
}

void TFormMain::MenuAboutClick()
{
    if (about_)
        about_->showAbout();
}

void TFormMain::MenuResetARPClick()
{
    const NeighbourResetResult reset = resetArpEntry(targetSettings().targetIp);
    // An empty reason stays silent; any other goes to the log file and a message box.
    if (!reset.reason.isEmpty())
        reportMessage("Reflasher", __LINE__, "TFormMain::MenuResetARPClick", output::File | output::MessageBox,
            kLevelError, ReportAction::None, reset.reason);
}

// Swaps this window for the scan dialog; modulePicked() brings it back with the chosen device.
// Does nothing during an upgrade, since a new choice would change the target under it.
void TFormMain::BScanClick()
{
    if (!scanDialog_ || upgradeRunning())
        return;
    // A typed address still being asked for no longer counts: the dialog chooses now.
    moduleChoice_->dropLookups();
    scanDialog_->show();
    hide();
}

// Needs a chosen module, because the dialog is given that module's address to work through.
// i2cDevicePicked() shows this window again.
void TFormMain::BScanI2CBusClick()
{
    const QString ip = targetSettings().targetIp;
    if (ip == kNoTarget || !i2cDialog_ || upgradeRunning())
        return;
    i2cDialog_->setIpText(ip);
    i2cDialog_->show();
    hide();
}

// A running upgrade still reads the loaded images through pointers, so choosing another one has to
// wait until the engine is idle.
void TFormMain::openFile(ImageKind kind)
{
    if (!upgradeRunning())
        imageSlots_->choose(kind, chooseFile_, rememberedProgram_);
}

void TFormMain::clearFile(ImageKind kind)
{
    if (!upgradeRunning())
        imageSlots_->clear(kind);
}

void TFormMain::BOpenFileBinClick() { openFile(ImageKind::Bin); }
void TFormMain::BOpenFileBi2Click() { openFile(ImageKind::Bi2); }
void TFormMain::BOpenFileWebClick() { openFile(ImageKind::Web); }
void TFormMain::BClearBinFileClick() { clearFile(ImageKind::Bin); }
void TFormMain::BClearBi2FileClick() { clearFile(ImageKind::Bi2); }
void TFormMain::BClearWebFileClick() { clearFile(ImageKind::Web); }

// The checks come first, so that a declined empty web image leaves the earlier text and progress
// on screen. The buttons are disabled before the engine starts, and a failure re-enables them.
void TFormMain::BStartClick()
{
    // A second start leaves the run under way and its text alone.
    if (upgradeRunning() || !emptyWebAccepted())
        return;
    ui->MBootLoaderState->clear();
    ui->PBLoadingFiles->setValue(0);
    setActionButtonsEnabled(false);
    state_->addLine(QStringLiteral("Start upgrade."));
    state_->showRunning();
    // startedByButton_ is set only after a successful return. A Failed event that arrives inside
    // startUpgrade() therefore finds it false and leaves the second line to this branch, so the
    // line is not added twice.
    if (!startUpgrade())
        state_->addLine(QStringLiteral("Upgrade failed."));
    else
        startedByButton_ = true;
}

QList<QPushButton*> TFormMain::actionButtons() const
{
    return {ui->BStart, ui->BScan, ui->BScanI2CBus, ui->BOpenFileBin, ui->BOpenFileBi2, ui->BOpenFileWeb,
        ui->BClearBinFile, ui->BClearBi2File, ui->BClearWebFile};
}

void TFormMain::setActionButtonsEnabled(bool enabled)
{
    for (QPushButton* b : actionButtons())
        b->setEnabled(enabled);
    // The target stays what it is while an upgrade runs.
    ui->EIPAdress->setEnabled(enabled);
}

// A missing engine, as after FormClose(), counts as not running.
bool TFormMain::upgradeRunning() const
{
    return engine_ && engine_->getState() != kIdleState;
}

// Gives the same form as answeredVersionText(), but from numeric values. A hardware value of 0
// means none is known: firmware text "2.10" then becomes "2.10 / NA".
QString TFormMain::deviceVersionText(VersionValue firmware, VersionValue hardware) const
{
    const QString fw = text(versionText(firmware));
    return hardware > 0 ? fw + QStringLiteral(" / ") + text(versionText(hardware)) : fw + QStringLiteral(" / NA");
}

// Receives everything the engine reports. Message and Progress only update the display; Succeeded
// and Failed end the run, so they release the locks, re-enable the buttons, reset the progress
// and, in batch mode, set the exit code.
void TFormMain::onUpgradeEvent(UpgradeEvent kind, int percent, const std::string& t)
{
    switch (kind) {
    case UpgradeEvent::Message:
        // A text of exactly "0" is dropped and adds no line.
        if (t != "0")
            state_->addLine(text(t));
        return;
    case UpgradeEvent::Progress:
        ui->PBLoadingFiles->setValue(percent);
        state_->echoProgress(percent);
        return;
    case UpgradeEvent::Succeeded:
        locks_.releaseAll();
        startedByButton_ = false;
        state_->addLine(QStringLiteral("Upgrade finished successfully."));
        reportOutcome("Reflasher", __LINE__, "TFormMain::onUpgradeEvent", QStringLiteral("Upgrade finished successfully."));
        setActionButtonsEnabled(true);
        ui->PBLoadingFiles->setValue(0);
        state_->restartProgress();
        // Only the devices that had a firmware image in this run get their current version
        // refreshed from the engine's values; after a pure web upload both labels stay as they
        // were.
        if (engine_ && images().bin) {
            const DeviceValues& v = engine_->sequence().moduleValues();
            ui->LOldVersion->setText(deviceVersionText(v.firmware, v.hardware));
        }
        if (engine_ && images().bi2) {
            const DeviceValues& v = engine_->sequence().i2cValues();
            ui->LOldI2CVersion->setText(deviceVersionText(v.firmware, v.hardware));
        }
        // The function installed in the constructor queues the exit, so this handler and the
        // engine code that called it can return first.
        if (targetSettings().batchMode)
            endProcess(0);
        return;
    case UpgradeEvent::Failed:
    // An event kind not listed above is treated as a failure, so the locks and buttons are not
    // left as they were during the run.
    default:
        locks_.releaseAll();
        state_->addLine(QStringLiteral("Upgrade failed."));
        // A start refused after the presence check ends here, after BStartClick
        // returned; its second line is added as that handler adds it at once.
        if (std::exchange(startedByButton_, false) && engine_ && engine_->sequence().startRefused())
            state_->addLine(QStringLiteral("Upgrade failed."));
        state_->showFailed();
        reportText(QStringLiteral("Upgrade failed."));
        setActionButtonsEnabled(true);
        ui->PBLoadingFiles->setValue(0);
        state_->restartProgress();
        if (targetSettings().batchMode)
            endProcess(1);
        return;
    }
}

// Ends a batch run from outside with exit code 1, the code for a failed upgrade, and names the
// step that was cut short in the log and in the echo.
void TFormMain::interruptBatch()
{
    // The state is read before interrupt() is called, as the text must describe the step that was
    // under way.
    const QString line = text(interruptedStepText(engine_ ? engine_->getState() : kIdleState));
    if (engine_)
        engine_->interrupt();
    reportText(line);
    state_->echo(line);
    endProcess(1);
}

// A pick during an upgrade leaves the target alone, but the windows are swapped back all the same.
void TFormMain::modulePicked(const discovery::VRKCVarnokDevice& device)
{
    if (!upgradeRunning())
        showModule(device);
    show();
    if (scanDialog_)
        scanDialog_->hide();
}

// Makes a device the target, whether it was picked in the scan dialog or found by moduleChoice_
// through its hook. The I2C address is cleared because it belonged to the module chosen before.
void TFormMain::showModule(const discovery::VRKCVarnokDevice& device)
{
    TargetSettings& target = targetSettings();
    target.targetIp = text(device.ipAddress);
    target.targetI2CAddress = kNoI2CAddress;
    // A typed address still being asked for no longer counts.
    moduleChoice_->chose(target.targetIp, device.mac);
    ui->EIPAdress->setText(target.targetIp);
    ui->EI2CAddress->clear();
    ui->LOldVersion->setText(answeredVersionText(device));
    ui->BStart->setEnabled(true);
    ui->BScanI2CBus->setEnabled(true);
    showBinGroup(true);
    showWebGroup(true);
    // Only the module models that carry I2C devices show the I2C address controls.
    showI2CGroup(device.type == 1 || device.type == 8, false);
    // No I2C device is chosen now: a *.bi2 image would wait hidden and refuse every start.
    if (images().bi2 || target.bi2Path != kNoTarget)
        imageSlots_->forgetBi2Image();
}

// Undoes the choice of a module: settings, fields and start button go back to having no target,
// while the loaded images stay. It is a hook of moduleChoice_ and calls back into it, so forget()
// must not invoke this hook itself, or the two would recurse.
void TFormMain::forgetModule()
{
    moduleChoice_->forget();
    TargetSettings& target = targetSettings();
    target.targetIp = kNoTarget;
    target.targetI2CAddress = kNoI2CAddress;
    ui->EI2CAddress->clear();
    ui->LOldVersion->setText(kNoVersions);
    ui->BStart->setEnabled(false);
    ui->BScanI2CBus->setEnabled(false);
}

// Hands the typed address to moduleChoice_, which has the constructor's hooks to report back to
// the window.
void TFormMain::EIPAdressExit() { moduleChoice_->confirmTyped(); }

// Completes the I2C choice: the address is stored, and the controls for the *.bi2 file appear next
// to those for the address.
void TFormMain::i2cDevicePicked(const discovery::VRKCVarnokDevice& device)
{
    if (upgradeRunning()) {
        show();
        return;
    }
    showI2CGroup(true, true);
    // Stored as decimal text, so address 0x50 becomes "80". It must be set before show(), because
    // FormShow() then copies it into the address field.
    targetSettings().targetI2CAddress = QString::number(device.i2cAddress);
    ui->LOldI2CVersion->setText(answeredVersionText(device));
    show();
}

// Decides whether the loaded web image may be uploaded. No web image, or one that holds files,
// passes without a word. For an empty one the window asks the user, while batch mode, which has
// nobody to ask, goes by allowEmptyWeb.
bool TFormMain::emptyWebAccepted()
{
    const ImageSet& images = imageSlots_->images();
    if (!images.web || !holdsNoFile(checkWebImage(images.web->bytes)))
        return true;
    const QString warning = text(noFileWarning(images.web->fileName));
    const TargetSettings& target = targetSettings();
    if (!target.batchMode)
        return question_(warning + QStringLiteral("\nUpload it all the same?"), QStringLiteral("Warning"));
    if (target.allowEmptyWeb) {
        state_->addLine(warning);
        return true;
    }
    const QString refusal = warning + QStringLiteral(" -AllowEmptyWeb uploads it all the same.");
    // The refusal goes to the error report and the echo. The caller then ends the process with 2,
    // as for an image that fails to load.
    reportImageError(refusal.toStdString());
    state_->echo(refusal);
    return false;
}

} // namespace ruvo::reflasher
