/*
 * Builds the main window's controls and carries a connection from the Open button to its end.
 * Opening checks the typed address and the chosen port, may remember both, disables the connection
 * buttons and hands over to the module link. From there the link's signals drive the window:
 * connecting empties and shows the port's page and, on the main port, asks for the settings; each
 * way of ending makes Open usable again. The port chooser's index is the shared key that picks the
 * port number, the page and the receiver of incoming bytes.
 */
#include "setbench/mainwindow.h"

#include "common/logging/logfile.h"
#include "common/logging/reporter.h"
#include "common/network/arpreset.h"
#include "common/start/remembered.h"
#include "common/widgets/aboutform.h"
#include "common/widgets/elidedlabel.h"
#include "common/widgets/fieldwidth.h"
#include "common/widgets/recentvalues.h"
#include "common/widgets/urlopener.h"
#include "discovery/changeipform/changeipform.h"
#include "discovery/scanform/scanform.h"
#include "protocol/requests.h"
#include "setbench/addressguard.h"
#include "setbench/dialogs.h"
#include "setbench/i2cpage/i2cpage.h"
#include "setbench/pagerequests.h"
#include "setbench/startpictures.h"
#include "setbench/webfiles/loadfilespage.h"
#include "ui_mainwindow.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSpinBox>

#include <utility>

namespace ruvo::setbench {

using namespace ruvo::protocol;

namespace {

// The window's size at a small font (9 point), where everything fits.
constexpr QSize kSmallestSize(759, 546);
// The addresses opened last, newest first; before that list, only the last one was kept.
const QString kAddressesKey = QStringLiteral("addresses");
const QString kLastAddressKey = QStringLiteral("address");

// Looks up N child widgets by type and object name, at any depth below `root`. A name the form
// does not have leaves a null pointer in the array, and the later loops use the entries unchecked,
// so the names built here must match those in the form.
template <typename T, std::size_t N>
void findNumbered(QWidget* root, std::array<T*, N>& out, const std::function<QString(int)>& nameOf)
{
    for (std::size_t i = 0; i < N; ++i)
        out[i] = root->findChild<T*>(nameOf(static_cast<int>(i)));
}

// One upper-case digit for indexes up to 15: 9 gives "9" and 10 gives "A", so input 10 would be
// looked up as ADA_StateCB.
QString hexDigit(int i) { return QString::number(i, 16).toUpper(); }

// Filled by position: the order must be that of the fields in LinkTimes. Two swapped times would
// still compile.
LinkTimes linkTimesOf(const SetbenchSettings& s)
{
    return { s.connectTimeoutMs, s.answerTimeoutMs, s.idleCheckMs, s.idleAnswerMs };
}

} // namespace

// The order of the steps matters. setupUi makes the controls that findNumbered looks up, and the
// arrays must be filled before their boxes are connected and before fitLayout walks them. The
// remembered port is set before the link is told whether the main port is chosen.
TFormMain::TFormMain(SetbenchSettings settings, QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TFormMain>())
    , settings_(std::move(settings))
    , scanner_(500, discovery::ScannerSettings::setbench())
{
    ui->setupUi(this);

    statusPanel_ = new QLabel(this);
    statusPanel_->setObjectName(QStringLiteral("StatusPanel"));
    statusPanel_->setMinimumWidth(50);
    ui->StatusBar->addWidget(statusPanel_, 1);
    modulePanel_ = new QLabel(this);
    modulePanel_->setObjectName(QStringLiteral("ModulePanel"));
    modulePanel_->setAccessibleName(QStringLiteral("Connected module"));
    // A permanent widget stands at the right end of the bar, where temporary status messages do
    // not cover it.
    ui->StatusBar->addPermanentWidget(modulePanel_);
    logPanel_ = new widgets::ElidedLabel(this);
    logPanel_->setObjectName(QStringLiteral("LogPanel"));
    logPanel_->setAccessibleName(QStringLiteral("Log trouble"));
    logPanel_->setElideMode(Qt::ElideLeft); // the reason stands at the end
    logPanel_->setMinimumWidth(50);
    logPanel_->hide();
    // Most of the bar: the reason at the end of the text must stay readable.
    ui->StatusBar->insertWidget(0, logPanel_, 4);

    // The items must stand in the order of PortEntry: their index is used unchanged to pick from
    // kPortOfEntry and from the pages in linkConnected.
    ui->CBPort->addItems({ QStringLiteral("Serial - %1").arg(kUartPort),
        QStringLiteral("Load Web Files - %1").arg(kFlashPort), QStringLiteral("Main - %1").arg(kControlPort) });
    ui->CBPort->setCurrentIndex(MainPort);
    recentAddresses_ = new widgets::RecentValues(*ui->EIPAdress, QStringLiteral("Recent addresses"));
    if (!settings_.rememberedProgram.isEmpty()) {
        const Remembered remembered(settings_.rememberedProgram);
        const QStringList recent = remembered.recent(kAddressesKey);
        // Three sources in turn: the newest address of the list, else the single address kept
        // under the older key, else the text the form came with.
        ui->EIPAdress->setText(recent.value(0, remembered.text(kLastAddressKey, ui->EIPAdress->text())));
        recentAddresses_->setValues(recent);
        // A stored number outside the entries is pulled to the nearest one: 7 becomes 2, the main
        // port, and -1 becomes 0.
        ui->CBPort->setCurrentIndex(std::clamp(remembered.number(QStringLiteral("port"), MainPort), 0, 2));
    }
    for (const auto& entry : kBaudEntries)
        ui->BaudCB->addItem(entry);
    ui->BaudCB->setCurrentIndex(1);
    // The lists the two boxes drop down, named for a screen reader.
    ui->CBPort->view()->setAccessibleName(QStringLiteral("Ports"));
    ui->BaudCB->view()->setAccessibleName(QStringLiteral("Baud rates"));

    findNumbered(this, directionBoxes_, [](int i) { return QStringLiteral("CBTC%1").arg(i); });
    findNumbered(this, stateBoxes_, [](int i) { return QStringLiteral("CBPC%1").arg(i); });
    findNumbered(this, adLabels_, [](int i) { return QStringLiteral("LAD_%1Value").arg(i); });
    findNumbered(this, inputStateBoxes_, [](int i) { return QStringLiteral("AD%1_StateCB").arg(hexDigit(i)); });
    findNumbered(this, inputVoltLabels_, [](int i) { return QStringLiteral("AD%1_VoltL").arg(hexDigit(i)); });
    findNumbered(this, outputBoxes_, [](int i) { return QStringLiteral("Out%1_StateCB").arg(hexDigit(i)); });
    findNumbered(this, ipEdits_, [](int i) { return QStringLiteral("IP%1_Edit").arg(i); });
    findNumbered(this, maskEdits_, [](int i) { return QStringLiteral("SubM%1_Edit").arg(i); });
    findNumbered(this, macEdits_, [](int i) { return QStringLiteral("MAC%1_Edit").arg(i); });

    // The start page's pictures, drawn to fit their places.
    ui->ImageTCPDB->setPixmap(dbModulePicture(QSize(300, 300)));
    ui->ImageTCPBOX->setPixmap(boxModulePicture(QSize(300, 300)));
    const auto openDb = [this] { widgets::openUrl(settings_.dbProductPage); };
    const auto openBox = [this] { widgets::openUrl(settings_.boxProductPage); };
    connect(ui->ImageTCPDB, &widgets::ClickLabel::clicked, this, openDb);
    connect(ui->LTCPDB, &widgets::ClickLabel::clicked, this, openDb);
    connect(ui->ImageTCPBOX, &widgets::ClickLabel::clicked, this, openBox);
    connect(ui->LTCPBOX, &widgets::ClickLabel::clicked, this, openBox);

    connect(ui->BOpen, &QPushButton::clicked, this, &TFormMain::BOpenClick);
    connect(ui->BClose, &QPushButton::clicked, this, &TFormMain::BCloseClick);
    connect(ui->MenuOpen, &QAction::triggered, this, &TFormMain::MenuOpenClick);
    connect(ui->MenuClose, &QAction::triggered, this, &TFormMain::MenuCloseClick);
    connect(ui->Scannetwork1, &QAction::triggered, this, &TFormMain::Scannetwork1Click);
    connect(ui->IPAddresseasyconfig1, &QAction::triggered, this, &TFormMain::IPAddresseasyconfig1Click);
    connect(ui->ResetARP1, &QAction::triggered, this, &TFormMain::ResetARP1Click);
    connect(ui->MenuAbout, &QAction::triggered, this, &TFormMain::MenuAboutClick);
    connect(ui->MenuExportSettings, &QAction::triggered, this, &TFormMain::MenuExportSettingsClick);
    connect(ui->MenuImportSettings, &QAction::triggered, this, &TFormMain::MenuImportSettingsClick);

    connect(ui->ChangeBaudB, &QPushButton::clicked, this, &TFormMain::ChangeBaudBClick);
    connect(ui->ChangeTimeB, &QPushButton::clicked, this, &TFormMain::ChangeTimeBClick);
    connect(ui->ChangeIPB, &QPushButton::clicked, this, &TFormMain::ChangeIPBClick);
    connect(ui->ChangeSubMaskB, &QPushButton::clicked, this, &TFormMain::ChangeSubMaskBClick);
    connect(ui->ChangeNameModB, &QPushButton::clicked, this, &TFormMain::ChangeNameModBClick);
    connect(ui->ReadSetB, &QPushButton::clicked, this, &TFormMain::ReadSetBClick);
    connect(ui->SaveSetB, &QPushButton::clicked, this, &TFormMain::SaveSetBClick);
    connect(ui->RestoreSetB, &QPushButton::clicked, this, &TFormMain::RestoreSetBClick);
    connect(ui->RestoreFacSetB, &QPushButton::clicked, this, &TFormMain::RestoreFacSetBClick);
    connect(ui->VoltWarningReadB, &QPushButton::clicked, this, &TFormMain::VoltWarningReadBClick);
    connect(ui->ADGetValueB, &QPushButton::clicked, this, &TFormMain::ADGetValueBClick);
    connect(ui->ReadIOB, &QPushButton::clicked, this, &TFormMain::ReadIOBClick);
    connect(ui->WriteIOB, &QPushButton::clicked, this, &TFormMain::WriteIOBClick);
    connect(ui->Read_BoxB, &QPushButton::clicked, this, &TFormMain::Read_BoxBClick);
    connect(ui->Write_BoxB, &QPushButton::clicked, this, &TFormMain::Write_BoxBClick);
    // clicked: a user's click only; decoded values go through the page logic.
    for (int line = 0; line < kIoLines; ++line)
        connect(directionBoxes_[line], &QCheckBox::clicked, this, [this, line] { CBTCClick(line); });
    connect(ui->AD_ThresholdTB, &QSlider::valueChanged, this, &TFormMain::AD_ThresholdTBChange);

    link_ = new ModuleLink(linkTimesOf(settings_), 0, this);
    // Told once by hand, because currentIndexChanged reports later changes only and the chooser
    // already has its entry.
    link_->setMainPortChosen(ui->CBPort->currentIndex() == MainPort);
    connect(ui->CBPort, &QComboBox::currentIndexChanged, link_,
        [this](int entry) { link_->setMainPortChosen(entry == MainPort); });
    connect(link_, &ModuleLink::connected, this, &TFormMain::linkConnected);
    connect(link_, &ModuleLink::disconnected, this, &TFormMain::linkDisconnected);
    // Sets only the text. Buttons, locks and pages are left to the handlers for a connection that
    // ended or never opened.
    connect(link_, &ModuleLink::errorOccurred, this, [this] { setStatus(QStringLiteral("Error of connection")); });
    connect(link_, &ModuleLink::connectFailed, this, &TFormMain::linkConnectFailed);
    connect(link_, &ModuleLink::connectTimedOut, this, &TFormMain::linkConnectTimedOut);
    connect(link_, &ModuleLink::frameArrived, this, &TFormMain::dispatchFrame);
    connect(link_, &ModuleLink::bytesArrived, this, &TFormMain::linkBytesArrived);
    // Signal to signal: the bytes of the link's probe are reported through `sent` like those of
    // the window's own requests.
    connect(link_, &ModuleLink::probeSent, this, &TFormMain::sent);
    connect(link_, &ModuleLink::idleChecked, this, &TFormMain::idleChecked);

    addressGuard_ = new AddressGuard(this);
    hostPages();
    // Comes before the window is sized below, so that minimumSizeHint already counts the widened
    // fields and the places kept for hidden widgets.
    fitLayout();
    letEnterWriteSettings();
    showStartPage();
    // The window's own size at a small font, larger when the desktop's font needs more.
    resize(minimumSizeHint().expandedTo(kSmallestSize));
    // rect() starts at 0,0, so its centre is the distance from the window's corner to its middle.
    // On a free area of 1920 x 1040 at 0,0 the centre is (959, 519); a window of 759 x 546 has
    // (379, 272), so its corner goes to (580, 247).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormMain::fitLayout()
{
    // Fields as wide as their widest value in the window's font: no digit cut off.
    const QFontMetrics metrics(ui->MAC0_Edit->font());
    QString widestHex;
    // Keeps the widest digit seen so far, starting with "0". Only a strictly wider one replaces
    // it, so a fixed-width font stays at "0"; if "D" is the widest, the MAC fields are fitted to
    // "DD".
    for (const QChar digit : QStringLiteral("0123456789ABCDEF"))
        if (widestHex.isEmpty() || metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(widestHex[0]))
            widestHex = digit;
    for (QLineEdit* field : ipEdits_)
        widgets::fitFieldTo(field, QStringLiteral("255"), widgets::FieldFit::Exactly);
    for (QLineEdit* field : maskEdits_)
        widgets::fitFieldTo(field, QStringLiteral("255"), widgets::FieldFit::Exactly);
    for (QLineEdit* field : macEdits_)
        widgets::fitFieldTo(field, widestHex + widestHex, widgets::FieldFit::Exactly);
    widgets::fitFieldTo(ui->EIPAdress, QStringLiteral("255.255.255.255"), widgets::FieldFit::AtLeast,
        style()->pixelMetric(QStyle::PM_SmallIconSize) + 8);

    // What one model or line does not have keeps its place: nothing moves when
    // the model changes, and both model groups take the same place.
    const auto keepPlace = [](QWidget* w) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    };
    // The casts give the list one element type; without them the braces would mix group boxes,
    // labels and a button, and the loop's list type could not be deduced.
    for (QWidget* w : { static_cast<QWidget*>(ui->Ruvo_GB), static_cast<QWidget*>(ui->RuvoBOX_GB),
             static_cast<QWidget*>(ui->SupplyVoltL1), static_cast<QWidget*>(ui->SupplyVoltL2),
             static_cast<QWidget*>(ui->WarningL1), static_cast<QWidget*>(ui->WarningL2),
             static_cast<QWidget*>(ui->VoltWarningReadB) })
        keepPlace(w);
    for (int line = 0; line < kIoLines; ++line) {
        keepPlace(directionBoxes_[line]);
        keepPlace(stateBoxes_[line]);
    }
}

// Enter goes through the button's click(), not straight to the handler. A disabled button ignores
// click(), so Enter cannot write a setting that the mouse could not.
void TFormMain::letEnterWriteSettings()
{
    // Enter in a setting's field writes it, as its "Change" button does; the
    // five buttons share one caption, and so one letter.
    const auto enterClicks = [this](QLineEdit* field, QPushButton* button) {
        connect(field, &QLineEdit::returnPressed, button, &QPushButton::click);
    };
    // The spin box reads what was typed before it tells of Enter.
    enterClicks(ui->TimeEdit->findChild<QLineEdit*>(), ui->ChangeTimeB);
    for (QLineEdit* field : ipEdits_)
        enterClicks(field, ui->ChangeIPB);
    for (QLineEdit* field : maskEdits_)
        enterClicks(field, ui->ChangeSubMaskB);
    enterClicks(ui->NameMod_Edit, ui->ChangeNameModB);
    // The baud rate box would hand Enter to its field twice and add the text to its entries.
    ui->BaudCB->setInsertPolicy(QComboBox::NoInsert);
    ui->BaudCB->lineEdit()->installEventFilter(this);
}

// Handles Enter for the baud rate box's field alone; other objects and keys go on to the base
// class. Return is the main key and Enter the one on the number pad, so both are tested. Returning
// true ends the event here, so the combo box never sees the key.
bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->BaudCB->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ui->ChangeBaudB->click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The link is a child object and is deleted in the base class destructor, after `ui` and the other
// members are gone. Were it still connected, a signal sent while it closes would run handlers on
// controls that no longer exist.
TFormMain::~TFormMain()
{
    // Leaving without the window's events: the link goes with its parent.
    link_->disconnect(this);
}

// The form may be null: the scan menu then only closes the connection. The pick function keeps a
// pointer to this window, so it must not be called after the window is gone.
void TFormMain::setScanForm(discovery::TScanUDPForm* form)
{
    scanForm_ = form;
    if (scanForm_)
        scanForm_->setPickFunction([this](const discovery::VRKCVarnokDevice& d) { scanFormPick(d); });
}

void TFormMain::setAboutForm(widgets::TAboutForm* form) { aboutForm_ = form; }

// Both places need the new time: the link for its timer, and settings_ because linkConnectTimedOut
// names the seconds in its message.
void TFormMain::setConnectTimeout(int ms)
{
    settings_.connectTimeoutMs = ms;
    link_->setTimes(linkTimesOf(settings_));
}

void TFormMain::setAnswerTimeout(int ms)
{
    settings_.answerTimeoutMs = ms;
    link_->setTimes(linkTimesOf(settings_));
}

QString TFormMain::statusText() const { return statusPanel_->text(); }

bool TFormMain::isConnected() const { return link_->isConnected(); }

void TFormMain::setStatus(const QString& text) { statusPanel_->setText(text); }

QString TFormMain::moduleText() const { return modulePanel_->text(); }

// Replaces the text shown before; an empty text hides the panel. The test for empty must come
// before the first letter is raised, since an empty string has no character 0.
void TFormMain::showLogTrouble(const QString& text)
{
    QString shown = text;
    if (!shown.isEmpty())
        shown[0] = shown[0].toUpper();
    logPanel_->setFullText(shown, shown);
    logPanel_->setVisible(!shown.isEmpty());
}

QString TFormMain::logTroubleText() const { return logPanel_->fullText(); }

void sayLogTroubleIn(TFormMain& window)
{
    setLogTroubleNoticeOn(window, [&window](const QString& text) { window.showLogTrouble(text); });
}

// Goes by the address the link is connected to, not by the address field, which may have been
// edited since. The names are looked up by text, so a key in moduleNames_ must be written as the
// link writes its address; without a match the address stands alone.
void TFormMain::showModule()
{
    if (!isConnected()) {
        modulePanel_->clear();
        return;
    }
    const QString address = link_->peerAddress().toString();
    const QString name = moduleNames_.value(address);
    modulePanel_->setText(name.isEmpty() ? address : QStringLiteral("%1 (%2)").arg(name, address));
}

// ---- connection group and menus

void TFormMain::MenuOpenClick() { openOnChosenPort(); }

// Differs from the menu's Open by first asking for the address's entry in the neighbour table to
// be removed. An old entry can still hold the hardware address of another device that had this IP
// address, and packets would then go there.
void TFormMain::BOpenClick()
{
    const NeighbourResetResult reset = resetArpEntry(ui->EIPAdress->text());
    // Opening goes on either way; without the right, the log says once why no entry is removed.
    static bool noted = false;
    // `noted` is static and so shared by the whole process: later clicks, and any other window,
    // stay quiet even when the reason is a different one. A failure without a reason writes
    // nothing and does not use up the one report.
    if (reset.outcome != NeighbourReset::Started && !reset.reason.isEmpty() && !noted) {
        noted = true;
        reportMessage("Setbench", __LINE__, "TFormMain::BOpenClick", output::File, kLevelError, ReportAction::None,
            reset.reason);
    }
    openOnChosenPort();
}

// Each check returns before anything is remembered or sent, so a mistyped address never enters the
// recent list. A badly formed address and a missing port are told in the status bar; a part that
// cannot be converted is named in a message box.
void TFormMain::openOnChosenPort()
{
    const OpenAddress address = checkOpenAddress(ui->EIPAdress->text());
    if (address.result == OpenAddress::Invalid) {
        setStatus(QStringLiteral("Invalid IP Address !"));
        return;
    }
    if (address.result == OpenAddress::ConversionError) {
        showMessage(this, conversionErrorText(address.badText), kApplicationName, BoxIcon::Warning);
        return;
    }
    const int entry = ui->CBPort->currentIndex();
    if (entry < 0) {
        setStatus(QStringLiteral("No port has been selected"));
        return;
    }
    // Stored before the outcome is known, so an address that then fails to connect is on the list
    // too. The field's list is read back from the store, to show what was really kept there.
    if (!settings_.rememberedProgram.isEmpty()) {
        Remembered remembered(settings_.rememberedProgram);
        remembered.rememberRecent(kAddressesKey, ui->EIPAdress->text());
        remembered.set(QStringLiteral("port"), entry);
        recentAddresses_->setValues(remembered.recent(kAddressesKey));
    }
    if (entry == WebFilesPort)
        link_->typeProbe(address.bytes);
    // The index is not negative here, and the array follows the order of the entries: 1, Load Web
    // Files, gives kFlashPort.
    connectTo(address.bytes, kPortOfEntry[entry]);
}

// Does nothing, without a message, while the link is busy or open. Otherwise Open and Close are
// both disabled until one of the link's handlers sets them for the outcome; a new kind of outcome
// has to do the same, or the buttons stay disabled.
void TFormMain::connectTo(const std::array<std::uint8_t, 4>& address, quint16 port)
{
    if (!link_->isIdle())
        return;
    setStatus(QStringLiteral("Connecting..."));
    ui->BClose->setEnabled(false);
    ui->MenuClose->setEnabled(false);
    ui->BOpen->setEnabled(false);
    ui->MenuOpen->setEnabled(false);
    // Last, after the controls are set: if the link reported an outcome during this call, the
    // lines above would otherwise overwrite what its handler had set.
    link_->connectTo(address, port);
}

// Asks the link to close and touches no control; the buttons, the status text and the start page
// follow in linkDisconnected.
void TFormMain::MenuCloseClick() { link_->close(); }

void TFormMain::BCloseClick() { MenuCloseClick(); }

void TFormMain::Scannetwork1Click()
{
    MenuCloseClick();
    if (scanForm_) {
        scanForm_->show();
        scanForm_->raise();
    }
}

void TFormMain::IPAddresseasyconfig1Click()
{
    // A module takes a new address only while it has no connection open.
    MenuCloseClick();
    // Let go here as well, so that the locks are free before the form shows, even if the close
    // above brings no linkDisconnected.
    writeLocks_.releaseAll();
    if (changeIPForm_) {
        changeIPForm_->show();
        changeIPForm_->raise();
    }
}

// Up to two boxes. With the right to change the table, the general text comes first and then a
// reason, if there is one. Without the right but with a usable address, only the reason is shown.
// With an address that gives no arguments, the general text appears either way.
void TFormMain::ResetARP1Click()
{
    const QString ip = ui->EIPAdress->text();
    // Without the right the general warning would only be followed by the exact reason.
    if (mayChangeNeighbourTable() || !neighbourResetArguments(ip))
        showMessage(this, QStringLiteral("Reset ARP only works if application runs as administrator"),
            QStringLiteral("Warning"), BoxIcon::None);
    const NeighbourResetResult reset = resetArpEntry(ip);
    if (!reset.reason.isEmpty())
        showMessage(this, reset.reason, QStringLiteral("Warning"), BoxIcon::Warning);
}

void TFormMain::MenuAboutClick()
{
    if (aboutForm_)
        aboutForm_->showAbout();
}

// Opens the picked module as if its address had been typed and Open clicked. A device of another
// type only gets a message over the scan dialog, which stays open for another pick.
void TFormMain::scanFormPick(const discovery::VRKCVarnokDevice& device)
{
    // Only the two module models this program serves.
    if (device.type != 1 && device.type != 8) {
        showMessage(scanForm_, QStringLiteral("This application does not support this device type !"),
            QStringLiteral("Error"), BoxIcon::Warning);
        return;
    }
    const QString address = QString::fromStdString(device.ipAddress);
    // Must come before the opening, because showModule looks the name up when the connection is
    // made. A newer pick at the same address replaces the old name.
    moduleNames_.insert(address, QString::fromLatin1(device.name.c_str()).trimmed()); // a zero byte ends it
    ui->EIPAdress->setText(address);
    // Set before opening, which takes the port from the chooser; a remembered or earlier choice of
    // another port would otherwise be used.
    ui->CBPort->setCurrentIndex(MainPort);
    BOpenClick();
    // The dialog closes as soon as opening has been tried; it does not wait for the connection.
    if (scanForm_)
        scanForm_->close();
}

// ---- connection events

void TFormMain::setIdleButtons()
{
    ui->BClose->setEnabled(false);
    ui->MenuClose->setEnabled(false);
    ui->BOpen->setEnabled(true);
    ui->MenuOpen->setEnabled(true);
}

void TFormMain::showStartPage() { ui->PageStack->setCurrentWidget(ui->GBInit); }

// Runs when the link is open and brings the window to its connected state, the reverse of
// linkDisconnected.
void TFormMain::linkConnected()
{
    // Emptied before the page is shown, so that values from an earlier module do not appear as
    // this one's.
    showEmptiedPage();
    setStatus(QStringLiteral("Connected"));
    showModule();
    const int entry = ui->CBPort->currentIndex();
    QWidget* const pages[] = { ui->GBRS232, ui->GBLoadFiles, ui->GBConfig };
    // The pages stand in the order of the port entries. The clamp keeps the index inside the array
    // even for -1, which a combo box gives when nothing is selected.
    ui->PageStack->setCurrentWidget(pages[std::clamp(entry, 0, 2)]);
    ui->BClose->setEnabled(true);
    ui->MenuClose->setEnabled(true);
    ui->BOpen->setEnabled(false);
    ui->MenuOpen->setEnabled(false);
    // Fills the page without a click: the answer comes back later as a frame through
    // dispatchFrame. The other two ports send nothing here.
    if (entry == MainPort)
        sendBytes(readActualSettingsRequest());
    emit connectionSettled();
}

// The write locks go first, so that another run may write to the module again. showModule relies
// on the link already reporting itself closed; it then clears the name. The signal comes last, so
// whoever waits for it finds the window idle.
void TFormMain::linkDisconnected(bool failed)
{
    writeLocks_.releaseAll();
    setStatus(failed ? QStringLiteral("Error of connection") : QStringLiteral("Disconnected"));
    showModule();
    showStartPage();
    setIdleButtons();
    connectionEndedForPages();
    emit connectionSettled();
}

// Leaves the status text and the page alone: the text comes from the handler of errorOccurred, and
// the port pages are shown only once linkConnected has run.
void TFormMain::linkConnectFailed()
{
    writeLocks_.releaseAll();
    setIdleButtons();
    connectionEndedForPages();
    emit connectionSettled();
}

// The window is made idle before the message box, so that it is already in order while the box is
// open; connectionSettled follows when showMessage returns.
void TFormMain::linkConnectTimedOut()
{
    setStatus(QStringLiteral("Error of connection"));
    setIdleButtons();
    showStartPage();
    // Whole seconds are shown without decimals, others with one: 3000 ms reads "3 s" and 1500 ms
    // "1.5 s".
    showMessage(this,
        QStringLiteral("The module did not answer within %1 s; no connection was made.")
            .arg(settings_.connectTimeoutMs / 1000.0, 0, 'f', settings_.connectTimeoutMs % 1000 ? 1 : 0),
        QStringLiteral("Error"), BoxIcon::Error);
    emit connectionSettled();
}

// Passes raw bytes to the page of the chosen port. The main port falls to the default because its
// data arrives as complete frames through dispatchFrame; handling it here too would process it
// twice.
void TFormMain::linkBytesArrived(const QByteArray& bytes)
{
    switch (ui->CBPort->currentIndex()) {
    case SerialPort:
        uartReceive(bytes);
        break;
    case WebFilesPort:
        handleUploadAnswer(bytes);
        break;
    default:
        break;
    }
}

} // namespace ruvo::setbench
