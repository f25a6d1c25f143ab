#include "reflasher/app/formmain.h"

#include "common/network/arpreset.h"
#include "common/start/remembered.h"
#include "common/network/iptext.h"
#include "common/logging/reporter.h"
#include "common/widgets/aboutform.h"
#include "common/widgets/recentvalues.h"
#include "discovery/scanform/scanform.h"
#include "reflasher/app/fscani2c.h"
#include "reflasher/app/statetext.h"
#include "reflasher/app/targetsettings.h"
#include "reflasher/engine/interruption.h"
#include "webcontent/webimagecheck.h"
#include "ui_formmain.h"

#include <QCloseEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QScreen>

#include <optional>
#include <utility>

namespace ruvo::reflasher {

namespace {

constexpr int kScannerWaitMs = 500;
const QColor kFailedBackground(255, 80, 80);

bool askWithBox(QWidget* owner, const QString& text, const QString& caption)
{
    QMessageBox box(caption == QLatin1String("Warning") ? QMessageBox::Warning : QMessageBox::Question, caption,
        text, QMessageBox::Yes | QMessageBox::No, owner);
    return box.exec() == QMessageBox::Yes;
}

QString chooseWithDialog(QWidget* owner, const QString& filter, const QString& startFolder)
{
    QFileDialog dialog(owner, QString(), startFolder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().size() != 1)
        return {};
    return dialog.selectedFiles().constFirst();
}

QString text(const std::string& s) { return QString::fromStdString(s); }

const QString kNoVersions = QStringLiteral("--.-- / --.--");
const QString kNoImageVersion = QStringLiteral("--.--");
// The recent module addresses, newest first; "address" held the last one alone before.
const QString kRecentAddressesKey = QStringLiteral("addresses");
const QString kLastAddressKey = QStringLiteral("address");

} // namespace

TFormMain::TFormMain(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TFormMain>())
{
    ui->setupUi(this);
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

    lookup_ = [](discovery::VRKCScanVarnokDevice& s, const std::string& address) {
        return s.scanVarnokDeviceAt(address);
    };
    // Enter and a pick from the recent addresses confirm the address; leaving
    // the field confirms it only after a change.
    addressHistory_ = new widgets::RecentValues(*ui->EIPAdress, QStringLiteral("Recent module addresses"));
    connect(ui->EIPAdress, &QLineEdit::returnPressed, this, &TFormMain::EIPAdressExit);
    connect(ui->EIPAdress, &QLineEdit::editingFinished, this, [this] {
        if (ui->EIPAdress->isModified())
            EIPAdressExit();
    });
    connect(addressHistory_, &widgets::RecentValues::picked, this, &TFormMain::EIPAdressExit);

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
    engine_->setQuestionFunction(
        [this](const std::string& t, const std::string& caption) { return question_(text(t), text(caption)); });
    scanner_ = std::make_unique<discovery::VRKCScanVarnokDevice>(kScannerWaitMs);
    FormCreate();
}

TFormMain::~TFormMain()
{
    // The engine goes before the images it may still point to.
    engine_.reset();
}

void TFormMain::setDialogs(discovery::TScanUDPForm* scanDialog, widgets::TAboutForm* about, TFScanI2C* i2cDialog)
{
    scanDialog_ = scanDialog;
    about_ = about;
    i2cDialog_ = i2cDialog;
}

void TFormMain::endProcess(int exitCode)
{
    if (endProcess_)
        endProcess_(exitCode);
}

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
    for (QWidget* w : std::initializer_list<QWidget*> {ui->BOpenFileBin, ui->BClearBinFile, ui->LBinFileDef,
             ui->LBinFile, ui->LBinFileLengthDef, ui->LBinFileLength, ui->LOldVersionDef, ui->LOldVersion,
             ui->LNewVersionDef, ui->LNewVersion})
        w->setVisible(visible);
}

void TFormMain::showWebGroup(bool visible)
{
    for (QWidget* w : std::initializer_list<QWidget*> {ui->BOpenFileWeb, ui->BClearWebFile, ui->LWebFileDef,
             ui->LWebFile, ui->LWebFileLengthDef, ui->LWebFileLength})
        w->setVisible(visible);
}

void TFormMain::showI2CGroup(bool addressControls, bool fileControls)
{
    for (QWidget* w : std::initializer_list<QWidget*> {ui->BScanI2CBus, ui->EI2CAddress, ui->LI2CAddress})
        w->setVisible(addressControls);
    for (QWidget* w : std::initializer_list<QWidget*> {ui->BOpenFileBi2, ui->BClearBi2File, ui->LBi2FileDef,
             ui->LBi2File, ui->LBi2FileLengthDef, ui->LBi2FileLength, ui->LOldI2CVersionDef, ui->LOldI2CVersion,
             ui->LNewI2CVersionDef, ui->LNewI2CVersion})
        w->setVisible(fileControls);
}

void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window that comes back from being minimised is not shown anew.
    if (!event->spontaneous())
        FormShow();
}

void TFormMain::FormShow()
{
    const TargetSettings& target = targetSettings();
    showRecentAddresses();
    if (target.targetIp != kNoTarget) {
        ui->EIPAdress->setText(target.targetIp);
        ui->BScanI2CBus->setEnabled(true);
        ui->EI2CAddress->setText(target.targetI2CAddress == kNoI2CAddress ? QString() : target.targetI2CAddress);
    } else {
        // The last module's address, ready for Enter: nothing is chosen until it answers.
        ui->EIPAdress->setText(recentAddresses().value(0));
        ui->EI2CAddress->clear();
        ui->BStart->setEnabled(false);
        ui->BScanI2CBus->setEnabled(false);
    }

    if (!target.batchMode || batchStarted_)
        return;
    batchStarted_ = true;
    setActionButtonsEnabled(false);
    const auto paths = [](const QStringList& list) {
        std::vector<std::string> out;
        for (const QString& p : list)
            out.push_back(p.toStdString());
        return out;
    };
    const TriedPaths tried {paths(target.binTried), paths(target.bi2Tried), paths(target.webTried)};
    if (!loadImageFiles(target.binPath.toStdString(), target.bi2Path.toStdString(), target.webPath.toStdString(),
            images_,
            [this](const std::string& message) {
                reportImageError(message);
                if (echo_)
                    echo_(text(message));
            },
            tried)) {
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

bool TFormMain::startUpgrade()
{
    const TargetSettings& target = targetSettings();
    if (!engine_)
        return false;
    if (target.targetIp != kNoTarget)
        rememberAddress(target.targetIp);
    if (!lockTarget(target.targetIp))
        return false;
    return engine_->startUpgrade(target.targetIp.toStdString(), target.i2cAddressValue(),
        images_.bin ? &*images_.bin : nullptr, images_.bi2 ? &*images_.bi2 : nullptr,
        images_.web ? &*images_.web : nullptr, target.batchMode);
}

bool TFormMain::lockTarget(const QString& ip)
{
    locks_.releaseAll();
    const auto address = parseIpText(ip.toStdString());
    if (!address)
        return true; // the engine refuses the address itself
    LockAttempt got = locks_.take(moduleAddressKey(*address, engine_->portOffset()), ip.toStdString());
    if (got.taken && targetMac_ && targetMac_->first == ip)
        got = locks_.take(moduleMacKey(targetMac_->second, engine_->portOffset()), ip.toStdString());
    if (got.taken)
        return true;
    locks_.releaseAll();
    const QString reason = ip + QStringLiteral(": ") + text(got.refusal);
    if (targetSettings().batchMode) {
        reportText(reason); // the log, and standard error
        endProcess(1);
    } else {
        addStateLine(reason);
        reportText(reason);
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
    FormClose(targetSettings().batchMode && interrupted ? 1 : 0);
}

bool TFormMain::FormCloseQuery()
{
    if (!engine_ || engine_->getState() == kIdleState)
        return true;
    return question_(QStringLiteral("The Firmware update process is not finished,\nAre you sur you want to close application ?"),
        QStringLiteral("Close application"));
}

void TFormMain::FormClose(int exitCode)
{
    // The engine stops before the images it borrowed are released.
    engine_.reset();
    locks_.releaseAll();
    images_ = ImageSet {};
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
    if (!reset.reason.isEmpty())
        reportMessage("Reflasher", __LINE__, "TFormMain::MenuResetARPClick", output::File | output::MessageBox,
            kLevelError, ReportAction::None, reset.reason);
}

void TFormMain::BScanClick()
{
    if (!scanDialog_ || upgradeRunning())
        return;
    // A typed address still being asked for no longer counts: the dialog chooses now.
    dropLookups();
    scanDialog_->show();
    hide();
}

void TFormMain::BScanI2CBusClick()
{
    const QString ip = targetSettings().targetIp;
    if (ip == kNoTarget || !i2cDialog_ || upgradeRunning())
        return;
    i2cDialog_->setIpText(ip);
    i2cDialog_->show();
    hide();
}

void TFormMain::openFile(const QString& filter, const QString& kind, QString& path)
{
    if (upgradeRunning())
        return;
    const QString key = QStringLiteral("folders/") + kind;
    QString folder = QCoreApplication::applicationDirPath();
    if (!rememberedProgram_.isEmpty())
        folder = Remembered(rememberedProgram_).folder(key, folder);
    const QString chosen = chooseFile_ ? chooseFile_(filter, folder) : QString();
    if (!chosen.isEmpty()) {
        path = chosen;
        if (!rememberedProgram_.isEmpty())
            Remembered(rememberedProgram_).rememberFolderOf(key, chosen);
    }
    // Chosen or cancelled, all three images are loaded again from their paths.
    reloadImages();
}

void TFormMain::BOpenFileBinClick()
{
    openFile(QStringLiteral("Bin files (*.bin)"), QStringLiteral("bin"), targetSettings().binPath);
}
void TFormMain::BOpenFileBi2Click()
{
    openFile(QStringLiteral("I2C devices bin files (*.bi2)"), QStringLiteral("bi2"), targetSettings().bi2Path);
}
void TFormMain::BOpenFileWebClick()
{
    openFile(QStringLiteral("Web files (*.web)"), QStringLiteral("web"), targetSettings().webPath);
}

void TFormMain::reloadImages()
{
    const TargetSettings& target = targetSettings();
    // A refused file is taken off as "Clear" does, and the others are loaded
    // again without it: the window never shows a file that is not loaded.
    for (;;) {
        std::vector<std::string> messages;
        const bool loaded = loadImageFiles(target.binPath.toStdString(), target.bi2Path.toStdString(),
            target.webPath.toStdString(), images_, [&messages](const std::string& message) {
                reportImageError(message);
                messages.push_back(message);
            });
        if (loaded)
            break;
        // Loading stops at the refused file, which is the first one left unloaded.
        std::optional<ImageKind> refused;
        if (target.binPath != kNoTarget && !images_.bin)
            refused = ImageKind::Bin;
        else if (target.bi2Path != kNoTarget && !images_.bi2)
            refused = ImageKind::Bi2;
        else if (target.webPath != kNoTarget && !images_.web)
            refused = ImageKind::Web;
        if (!refused)
            break;
        refuseImage(*refused, messages);
    }
    showImageLabels();
}

void TFormMain::refuseImage(ImageKind kind, const std::vector<std::string>& messages)
{
    const TargetSettings& target = targetSettings();
    const QString path = kind == ImageKind::Bin ? target.binPath : kind == ImageKind::Bi2 ? target.bi2Path : target.webPath;
    // The first message is the reason; the loader's summary ("Bin file not valid.") follows it.
    const QString reason = messages.empty() ? text(notValidMessage(kind)) : text(messages.front());
    addStateLine(text(fileNameOf(path.toStdString())) + QStringLiteral(": ") + oneStateLine(reason));
    // The whole group goes: no text of an image that is not loaded stays.
    switch (kind) {
    case ImageKind::Bin:
        BClearBinFileClick();
        break;
    case ImageKind::Bi2:
        forgetBi2Image();
        break;
    case ImageKind::Web:
        BClearWebFileClick();
        break;
    }
}

void TFormMain::showImageLabels()
{
    const TargetSettings& target = targetSettings();
    // A long name is shortened in the middle; the tooltip holds the whole path.
    if (images_.bin) {
        ui->LBinFile->setFullText(text(images_.bin->fileName), target.binPath);
        ui->LBinFileLength->setText(text(images_.bin->lengthText));
        ui->LNewVersion->setText(text(images_.bin->versionText));
    }
    if (images_.bi2) {
        ui->LBi2File->setFullText(text(images_.bi2->fileName), target.bi2Path);
        ui->LBi2FileLength->setText(text(images_.bi2->lengthText));
        ui->LNewI2CVersion->setText(text(images_.bi2->versionText));
    }
    if (images_.web) {
        ui->LWebFile->setFullText(text(images_.web->fileName), target.webPath);
        ui->LWebFileLength->setText(text(images_.web->lengthText));
    }
}

void TFormMain::BClearBinFileClick()
{
    if (upgradeRunning())
        return;
    targetSettings().binPath = kNoTarget;
    images_.bin.reset();
    ui->LBinFile->setFullText(QStringLiteral("---"));
    ui->LNewVersion->setText(kNoImageVersion);
    ui->LBinFileLength->setText(QStringLiteral("0 Bytes"));
}

void TFormMain::BClearBi2FileClick()
{
    if (upgradeRunning())
        return;
    targetSettings().bi2Path = kNoTarget;
    images_.bi2.reset();
    ui->LBi2File->setFullText(QStringLiteral("---"));
    ui->LBi2FileLength->setText(QStringLiteral("0 Bytes"));
}

void TFormMain::forgetBi2Image()
{
    BClearBi2FileClick();
    ui->LNewI2CVersion->setText(kNoImageVersion);
}

void TFormMain::BClearWebFileClick()
{
    if (upgradeRunning())
        return;
    targetSettings().webPath = kNoTarget;
    images_.web.reset();
    ui->LWebFile->setFullText(QStringLiteral("---"));
    ui->LWebFileLength->setText(QStringLiteral("0 Bytes"));
}

void TFormMain::BStartClick()
{
    // A second start leaves the run under way and its text alone.
    if (upgradeRunning() || !emptyWebAccepted())
        return;
    ui->MBootLoaderState->clear();
    ui->PBLoadingFiles->setValue(0);
    setActionButtonsEnabled(false);
    addStateLine(QStringLiteral("Start upgrade."));
    setStateBackground(QApplication::palette().color(QPalette::Base));
    if (!startUpgrade())
        addStateLine(QStringLiteral("Upgrade failed."));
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

bool TFormMain::upgradeRunning() const
{
    return engine_ && engine_->getState() != kIdleState;
}

void TFormMain::addStateLine(const QString& line)
{
    // A line break a module sent with its text makes no empty line.
    for (const QString& part : stateLinesOf(line))
        ui->MBootLoaderState->appendPlainText(part);
    if (echo_)
        echo_(line);
}

void TFormMain::setStateBackground(const QColor& colour)
{
    QPalette p = ui->MBootLoaderState->palette();
    p.setColor(QPalette::Base, colour);
    // The text stays readable on the red of a failure under any palette.
    p.setColor(QPalette::Text,
        colour == kFailedBackground ? QColor(Qt::black) : QApplication::palette().color(QPalette::Text));
    ui->MBootLoaderState->setPalette(p);
}

void TFormMain::echoProgress(int percent)
{
    if (!echo_)
        return;
    const int step = percent / 10;
    if (step == echoedProgressStep_)
        return;
    echoedProgressStep_ = step;
    echo_(QStringLiteral("Progress %1 %").arg(percent));
}

QString TFormMain::deviceVersionText(VersionValue firmware, VersionValue hardware) const
{
    const QString fw = text(versionText(firmware));
    return hardware > 0 ? fw + QStringLiteral(" / ") + text(versionText(hardware)) : fw + QStringLiteral(" / NA");
}

void TFormMain::onUpgradeEvent(UpgradeEvent kind, int percent, const std::string& t)
{
    switch (kind) {
    case UpgradeEvent::Message:
        if (t != "0")
            addStateLine(text(t));
        return;
    case UpgradeEvent::Progress:
        ui->PBLoadingFiles->setValue(percent);
        echoProgress(percent);
        return;
    case UpgradeEvent::Succeeded:
        locks_.releaseAll();
        startedByButton_ = false;
        addStateLine(QStringLiteral("Upgrade finished successfully."));
        reportOutcome("Reflasher", __LINE__, "TFormMain::onUpgradeEvent", QStringLiteral("Upgrade finished successfully."));
        setActionButtonsEnabled(true);
        ui->PBLoadingFiles->setValue(0);
        echoedProgressStep_ = -1;
        if (engine_ && images_.bin) {
            const DeviceValues& v = engine_->sequence().moduleValues();
            ui->LOldVersion->setText(deviceVersionText(v.firmware, v.hardware));
        }
        if (engine_ && images_.bi2) {
            const DeviceValues& v = engine_->sequence().i2cValues();
            ui->LOldI2CVersion->setText(deviceVersionText(v.firmware, v.hardware));
        }
        if (targetSettings().batchMode)
            endProcess(0);
        return;
    case UpgradeEvent::Failed:
    default:
        locks_.releaseAll();
        addStateLine(QStringLiteral("Upgrade failed."));
        // A start refused after the presence check ends here, after BStartClick
        // returned; its second line is added as that handler adds it at once.
        if (std::exchange(startedByButton_, false) && engine_ && engine_->sequence().startRefused())
            addStateLine(QStringLiteral("Upgrade failed."));
        setStateBackground(kFailedBackground);
        reportText(QStringLiteral("Upgrade failed."));
        setActionButtonsEnabled(true);
        ui->PBLoadingFiles->setValue(0);
        echoedProgressStep_ = -1;
        if (targetSettings().batchMode)
            endProcess(1);
        return;
    }
}

void TFormMain::interruptBatch()
{
    const QString line = text(interruptedStepText(engine_ ? engine_->getState() : kIdleState));
    if (engine_)
        engine_->interrupt();
    reportText(line);
    if (echo_)
        echo_(line);
    endProcess(1);
}

void TFormMain::modulePicked(const discovery::VRKCVarnokDevice& device)
{
    if (!upgradeRunning())
        showModule(device);
    show();
    if (scanDialog_)
        scanDialog_->hide();
}

void TFormMain::showModule(const discovery::VRKCVarnokDevice& device)
{
    // A typed address still being asked for no longer counts.
    dropLookups();
    TargetSettings& target = targetSettings();
    target.targetIp = text(device.ipAddress);
    target.targetI2CAddress = kNoI2CAddress;
    targetMac_.emplace(target.targetIp, device.mac);
    rememberAddress(target.targetIp);
    ui->EIPAdress->setText(target.targetIp);
    ui->EI2CAddress->clear();
    ui->LOldVersion->setText(text(device.fwVersionText) + QStringLiteral(" / ")
        + (device.hwVersion[0] != 0 ? text(device.hwVersionText) : QStringLiteral("NA")));
    ui->BStart->setEnabled(true);
    ui->BScanI2CBus->setEnabled(true);
    showBinGroup(true);
    showWebGroup(true);
    // Only the module models that carry I2C devices show the I2C address controls.
    showI2CGroup(device.type == 1 || device.type == 8, false);
    // No I2C device is chosen now: a *.bi2 image would wait hidden and refuse every start.
    if (images_.bi2 || target.bi2Path != kNoTarget)
        forgetBi2Image();
}

void TFormMain::dropLookups()
{
    ++lookupCount_;
    waitingAddress_.clear();
    askedAddress_.clear();
}

void TFormMain::forgetModule()
{
    dropLookups();
    TargetSettings& target = targetSettings();
    target.targetIp = kNoTarget;
    target.targetI2CAddress = kNoI2CAddress;
    targetMac_.reset();
    ui->EI2CAddress->clear();
    ui->LOldVersion->setText(kNoVersions);
    ui->BStart->setEnabled(false);
    ui->BScanI2CBus->setEnabled(false);
}

void TFormMain::EIPAdressExit()
{
    ui->EIPAdress->setModified(false);
    // Nothing typed reaches a running upgrade.
    if (upgradeRunning())
        return;
    const QString typed = ui->EIPAdress->text().trimmed();
    // The module already chosen keeps its I2C choice; an address being asked is not asked twice.
    if ((typed == targetSettings().targetIp && typed != kNoTarget)
        || (!typed.isEmpty() && (typed == askedAddress_ || typed == waitingAddress_)))
        return;
    // Until the module there answers, nothing is chosen: Start must not upgrade
    // the module shown before.
    forgetModule();
    if (typed.isEmpty())
        return;
    if (!checkIpText(typed.toStdString())) {
        addStateLine(QStringLiteral("Invalid IP address: ") + typed);
        return;
    }
    startLookup(typed);
}

void TFormMain::startLookup(const QString& address)
{
    const int lookup = lookupCount_;
    // Written on the worker thread, read once the worker has handed its scanner back.
    auto request = std::make_shared<discovery::AddressedRequest>(discovery::AddressedRequest::NotSent);
    const bool started = lookupWorker_.start(
        *scanner_,
        [f = lookup_, a = address.toStdString(), request](discovery::VRKCScanVarnokDevice& s) {
            if (f)
                *request = f(s, a);
        },
        [this, address, lookup, request](discovery::VRKCScanVarnokDevice& found) {
            typedModuleFound(found, address, lookup, *request);
        });
    if (started)
        askedAddress_ = address;
    else
        waitingAddress_ = address; // asked when the lookup under way has ended
}

void TFormMain::typedModuleFound(
    discovery::VRKCScanVarnokDevice& found, const QString& address, int lookup, discovery::AddressedRequest request)
{
    askedAddress_.clear(); // only one lookup runs at a time: this one
    if (lookup != lookupCount_ || upgradeRunning()) {
        // Another address was typed, or a module picked, or an upgrade started meanwhile.
        const QString next = std::exchange(waitingAddress_, QString());
        if (!next.isEmpty())
            startLookup(next);
        return;
    }
    if (request == discovery::AddressedRequest::Broadcast) {
        addStateLine(address + QStringLiteral(" is a broadcast address: nothing was sent. Type the address of one module."));
        return;
    }
    const auto typed = parseIpText(address.toStdString());
    for (const auto& device : found.deviceList()) {
        if (typed && device->ip == *typed) {
            showModule(*device);
            return;
        }
    }
    addStateLine(QStringLiteral("No module answered at ") + address + QStringLiteral("."));
}

QStringList TFormMain::recentAddresses() const
{
    if (rememberedProgram_.isEmpty())
        return {};
    const Remembered remembered(rememberedProgram_);
    const QStringList recent = remembered.recent(kRecentAddressesKey);
    return recent.isEmpty() ? withRecent({}, remembered.text(kLastAddressKey)) : recent;
}

void TFormMain::rememberAddress(const QString& address)
{
    if (rememberedProgram_.isEmpty())
        return;
    Remembered(rememberedProgram_).rememberRecent(kRecentAddressesKey, address);
    showRecentAddresses();
}

void TFormMain::showRecentAddresses() { addressHistory_->setValues(recentAddresses()); }

void TFormMain::i2cDevicePicked(const discovery::VRKCVarnokDevice& device)
{
    if (upgradeRunning()) {
        show();
        return;
    }
    showI2CGroup(true, true);
    targetSettings().targetI2CAddress = QString::number(device.i2cAddress);
    ui->LOldI2CVersion->setText(text(device.fwVersionText) + QStringLiteral(" / ")
        + (device.hwVersion[0] != 0 ? text(device.hwVersionText) : QStringLiteral("NA")));
    show();
}

bool TFormMain::emptyWebAccepted()
{
    if (!images_.web || !holdsNoFile(checkWebImage(images_.web->bytes)))
        return true;
    const QString warning = text(noFileWarning(images_.web->fileName));
    const TargetSettings& target = targetSettings();
    if (!target.batchMode)
        return question_(warning + QStringLiteral("\nUpload it all the same?"), QStringLiteral("Warning"));
    if (target.allowEmptyWeb) {
        addStateLine(warning);
        return true;
    }
    const QString refusal = warning + QStringLiteral(" -AllowEmptyWeb uploads it all the same.");
    reportImageError(refusal.toStdString());
    if (echo_)
        echo_(refusal);
    return false;
}

} // namespace ruvo::reflasher
