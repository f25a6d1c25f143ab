#include "setbench/mainwindow.h"

#include "common/network/arpreset.h"
#include "common/network/iptext.h"
#include "common/logging/logfile.h"
#include "common/start/remembered.h"
#include "common/logging/reporter.h"
#include "common/widgets/aboutform.h"
#include "common/widgets/elidedlabel.h"
#include "common/widgets/fieldwidth.h"
#include "common/widgets/recentvalues.h"
#include "common/widgets/urlopener.h"
#include "discovery/changeipform/changeipform.h"
#include "discovery/scanform/scanform.h"
#include "protocol/requests.h"
#include "protocol/variable_text.h"
#include "setbench/addressguard.h"
#include "setbench/dialogs.h"
#include "setbench/i2cpage/i2cpage.h"
#include "setbench/mainport.h"
#include "setbench/modulewrites.h"
#include "setbench/pagerequests.h"
#include "setbench/startpictures.h"
#include "setbench/webfiles/loadfilespage.h"
#include "ui_mainwindow.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QHostAddress>
#include <QKeyEvent>
#include <QScreen>
#include <QSpinBox>
#include <QTcpSocket>
#include <QUdpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <utility>

namespace ruvo::setbench {

using namespace ruvo::protocol;

namespace {

const QString kApplicationTitle = QStringLiteral("Ruvo-TCP CONFIG");
// The window's size at a small font (9 point), where everything fits.
constexpr QSize kSmallestSize(759, 546);
// The addresses opened last, newest first; before that list, only the last one was kept.
const QString kAddressesKey = QStringLiteral("addresses");
const QString kLastAddressKey = QStringLiteral("address");
constexpr int kTypeProbeWaitMs = 1000;
constexpr int kTypeProbeMaxBytes = 200;

template <typename T, std::size_t N>
void findNumbered(QWidget* root, std::array<T*, N>& out, const std::function<QString(int)>& nameOf)
{
    for (std::size_t i = 0; i < N; ++i)
        out[i] = root->findChild<T*>(nameOf(static_cast<int>(i)));
}

QString hexDigit(int i) { return QString::number(i, 16).toUpper(); }

// Keep-alive probes notice a module that is gone (unplugged, switched off)
// within eight seconds even while nothing is sent, on every port, and so is
// data the module does not take. With a user time-out set, the kernel gives
// the connection up at the first probe that finds it exceeded.
void keepAlive(QTcpSocket* socket)
{
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0)
        return;
    const int idleSeconds = 2, intervalSeconds = 2, probes = 3;
    const unsigned unackedMs = 8000;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unackedMs, sizeof unackedMs);
}

QHostAddress hostOf(const std::array<std::uint8_t, 4>& a)
{
    return QHostAddress((quint32(a[0]) << 24) | (quint32(a[1]) << 16) | (quint32(a[2]) << 8) | a[3]);
}

} // namespace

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
    ui->StatusBar->addPermanentWidget(modulePanel_);
    logPanel_ = new widgets::ElidedLabel(this);
    logPanel_->setObjectName(QStringLiteral("LogPanel"));
    logPanel_->setAccessibleName(QStringLiteral("Log trouble"));
    logPanel_->setElideMode(Qt::ElideLeft); // the reason stands at the end
    logPanel_->setMinimumWidth(50);
    logPanel_->hide();
    // Most of the bar: the reason at the end of the text must stay readable.
    ui->StatusBar->insertWidget(0, logPanel_, 4);

    ui->CBPort->addItems({ QStringLiteral("Serial - 8000"), QStringLiteral("Load Web Files - 8004"),
        QStringLiteral("Main - 8010") });
    ui->CBPort->setCurrentIndex(MainPort);
    recentAddresses_ = new widgets::RecentValues(*ui->EIPAdress, QStringLiteral("Recent addresses"));
    if (!settings_.rememberedProgram.isEmpty()) {
        const Remembered remembered(settings_.rememberedProgram);
        const QStringList recent = remembered.recent(kAddressesKey);
        ui->EIPAdress->setText(recent.value(0, remembered.text(kLastAddressKey, ui->EIPAdress->text())));
        recentAddresses_->setValues(recent);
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

    clientSocket_ = new QTcpSocket(this);
    connect(clientSocket_, &QTcpSocket::connected, this, &TFormMain::ClientSocketConnect);
    connect(clientSocket_, &QTcpSocket::disconnected, this, &TFormMain::ClientSocketDisconnect);
    connect(clientSocket_, &QTcpSocket::errorOccurred, this, &TFormMain::ClientSocketError);
    connect(clientSocket_, &QTcpSocket::readyRead, this, &TFormMain::ClientSocketRead);
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, &TFormMain::connectTimedOut);
    answerTimer_.setSingleShot(true);
    connect(&answerTimer_, &QTimer::timeout, this, &TFormMain::answersLost);
    idleTimer_.setSingleShot(true);
    connect(&idleTimer_, &QTimer::timeout, this, &TFormMain::idleCheck);

    addressGuard_ = new AddressGuard(this);
    hostPages();
    fitLayout();
    letEnterWriteSettings();
    showStartPage();
    // The window's own size at a small font, larger when the desktop's font needs more.
    resize(minimumSizeHint().expandedTo(kSmallestSize));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormMain::fitLayout()
{
    // Fields as wide as their widest value in the window's font: no digit cut off.
    const QFontMetrics metrics(ui->MAC0_Edit->font());
    QString widestHex;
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

TFormMain::~TFormMain()
{
    // Leaving without the window's events: the socket goes with its parent.
    clientSocket_->disconnect(this);
}

void TFormMain::setScanForm(discovery::TScanUDPForm* form)
{
    scanForm_ = form;
    if (scanForm_)
        scanForm_->setPickFunction([this](const discovery::VRKCVarnokDevice& d) { scanFormPick(d); });
}

void TFormMain::setAboutForm(widgets::TAboutForm* form) { aboutForm_ = form; }

QString TFormMain::statusText() const { return statusPanel_->text(); }

bool TFormMain::isConnected() const { return clientSocket_->state() == QAbstractSocket::ConnectedState; }

void TFormMain::setStatus(const QString& text) { statusPanel_->setText(text); }

QString TFormMain::moduleText() const { return modulePanel_->text(); }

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

void TFormMain::showModule()
{
    if (!isConnected()) {
        modulePanel_->clear();
        return;
    }
    const QString address = clientSocket_->peerAddress().toString();
    const QString name = moduleNames_.value(address);
    modulePanel_->setText(name.isEmpty() ? address : QStringLiteral("%1 (%2)").arg(name, address));
}

// ---- connection group and menus

void TFormMain::MenuOpenClick() { openOnChosenPort(); }

void TFormMain::BOpenClick()
{
    const NeighbourResetResult reset = resetArpEntry(ui->EIPAdress->text());
    // Opening goes on either way; without the right, the log says once why no entry is removed.
    static bool noted = false;
    if (reset.outcome != NeighbourReset::Started && !reset.reason.isEmpty() && !noted) {
        noted = true;
        reportMessage("Setbench", __LINE__, "TFormMain::BOpenClick", output::File, kLevelError, ReportAction::None,
            reset.reason);
    }
    openOnChosenPort();
}

void TFormMain::openOnChosenPort()
{
    const OpenAddress address = checkOpenAddress(ui->EIPAdress->text());
    if (address.result == OpenAddress::Invalid) {
        setStatus(QStringLiteral("Invalid IP Address !"));
        return;
    }
    if (address.result == OpenAddress::ConversionError) {
        showMessage(this, conversionErrorText(address.badText), kApplicationTitle, BoxIcon::Warning);
        return;
    }
    const int entry = ui->CBPort->currentIndex();
    if (entry < 0) {
        setStatus(QStringLiteral("No port has been selected"));
        return;
    }
    if (!settings_.rememberedProgram.isEmpty()) {
        Remembered remembered(settings_.rememberedProgram);
        remembered.rememberRecent(kAddressesKey, ui->EIPAdress->text());
        remembered.set(QStringLiteral("port"), entry);
        recentAddresses_->setValues(remembered.recent(kAddressesKey));
    }
    if (entry == WebFilesPort)
        typeProbe(address.bytes);
    connectTo(address.bytes, kPortOfEntry[entry]);
}

void TFormMain::connectTo(const std::array<std::uint8_t, 4>& address, quint16 port)
{
    if (clientSocket_->state() != QAbstractSocket::UnconnectedState)
        return;
    setStatus(QStringLiteral("Connecting..."));
    ui->BClose->setEnabled(false);
    ui->MenuClose->setEnabled(false);
    ui->BOpen->setEnabled(false);
    ui->MenuOpen->setEnabled(false);
    established_ = false;
    connectedPort_ = port;
    // The address as the check read it, every field in decimal ("016" is 16).
    clientSocket_->connectToHost(hostOf(address), port);
    connectTimer_.start(settings_.connectTimeoutMs);
}

void TFormMain::typeProbe(const std::array<std::uint8_t, 4>& address)
{
    QUdpSocket udp;
    const ByteBuffer request = typeProbeRequest();
    udp.writeDatagram(reinterpret_cast<const char*>(request.data()), static_cast<qint64>(request.size()), hostOf(address),
        kDiscoveryPort);
    emit sent(QByteArray(reinterpret_cast<const char*>(request.data()), static_cast<qsizetype>(request.size())));
    if (!udp.waitForReadyRead(kTypeProbeWaitMs) || !udp.hasPendingDatagrams())
        return;
    QByteArray answer(kTypeProbeMaxBytes, Qt::Uninitialized);
    const qint64 got = udp.readDatagram(answer.data(), answer.size());
    if (got > 0)
        feedMainPort(ByteView(reinterpret_cast<const std::uint8_t*>(answer.constData()), static_cast<std::size_t>(got)));
}

void TFormMain::MenuCloseClick()
{
    if (isConnected())
        clientSocket_->disconnectFromHost();
}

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
    writeLocks_.releaseAll();
    if (changeIPForm_) {
        changeIPForm_->show();
        changeIPForm_->raise();
    }
}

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

void TFormMain::scanFormPick(const discovery::VRKCVarnokDevice& device)
{
    // Only the two module models this program serves.
    if (device.type != 1 && device.type != 8) {
        showMessage(scanForm_, QStringLiteral("This application does not support this device type !"),
            QStringLiteral("Error"), BoxIcon::Warning);
        return;
    }
    const QString address = QString::fromStdString(device.ipAddress);
    moduleNames_.insert(address, QString::fromLatin1(device.name.c_str()).trimmed()); // a zero byte ends it
    ui->EIPAdress->setText(address);
    ui->CBPort->setCurrentIndex(MainPort);
    BOpenClick();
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

void TFormMain::ClientSocketConnect()
{
    connectTimer_.stop();
    established_ = true;
    keepAlive(clientSocket_);
    answers_.reset();
    // A frame cut off with the last connection (or the type probe's half
    // answer) would shift every frame of this one: start on a frame boundary.
    reassembler_.reset();
    showEmptiedPage();
    setStatus(QStringLiteral("Connected"));
    showModule();
    const int entry = ui->CBPort->currentIndex();
    QWidget* const pages[] = { ui->GBRS232, ui->GBLoadFiles, ui->GBConfig };
    ui->PageStack->setCurrentWidget(pages[std::clamp(entry, 0, 2)]);
    ui->BClose->setEnabled(true);
    ui->MenuClose->setEnabled(true);
    ui->BOpen->setEnabled(false);
    ui->MenuOpen->setEnabled(false);
    if (entry == MainPort)
        sendBytes(readActualSettingsRequest());
    restartIdleWatch();
    emit connectionSettled();
}

void TFormMain::ClientSocketDisconnect()
{
    connectTimer_.stop();
    answerTimer_.stop();
    idleTimer_.stop();
    answers_.reset();
    established_ = false;
    writeLocks_.releaseAll();
    setStatus(std::exchange(failed_, false) ? QStringLiteral("Error of connection") : QStringLiteral("Disconnected"));
    showModule();
    showStartPage();
    setIdleButtons();
    connectionEndedForPages();
    emit connectionSettled();
}

void TFormMain::ClientSocketError()
{
    // The module closing its end is an ordinary disconnect, which follows.
    if (clientSocket_->error() == QAbstractSocket::RemoteHostClosedError)
        return;
    connectTimer_.stop();
    answerTimer_.stop();
    idleTimer_.stop();
    setStatus(QStringLiteral("Error of connection"));
    if (established_) {
        // The disconnect event runs first and keeps saying why (a lost link,
        // refused data), instead of an ordinary "Disconnected".
        failed_ = true;
        clientSocket_->abort();
    } else {
        clientSocket_->abort();
        writeLocks_.releaseAll();
        setIdleButtons();
        connectionEndedForPages();
        emit connectionSettled();
    }
}

void TFormMain::connectTimedOut()
{
    if (clientSocket_->state() == QAbstractSocket::ConnectedState)
        return;
    clientSocket_->abort();
    setStatus(QStringLiteral("Error of connection"));
    setIdleButtons();
    showStartPage();
    showMessage(this,
        QStringLiteral("The module did not answer within %1 s; no connection was made.")
            .arg(settings_.connectTimeoutMs / 1000.0, 0, 'f', settings_.connectTimeoutMs % 1000 ? 1 : 0),
        QStringLiteral("Error"), BoxIcon::Error);
    emit connectionSettled();
}

void TFormMain::ClientSocketRead()
{
    const QByteArray bytes = clientSocket_->readAll();
    bool cut = false;
    switch (ui->CBPort->currentIndex()) {
    case SerialPort:
        uartReceive(bytes);
        break;
    case WebFilesPort:
        handleUploadAnswer(bytes);
        break;
    case MainPort:
        feedMainPort(
            ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
        cut = true;
        break;
    default:
        break;
    }
    watchAnswers(cut);
}

void TFormMain::feedMainPort(ByteView bytes)
{
    reassembler_.feed(bytes, [this](const Frame& frame) {
        // An idle check's answer only shows that the module is alive: nothing
        // the person edits is touched by it.
        if (answers_.frameArrived() && frame.function == fn::ReadAnswer)
            return;
        dispatchFrame(frame);
    });
}

// ---- the answers the main port owes

bool TFormMain::onMainPort() const { return connectedPort_ == kPortOfEntry[MainPort] && isConnected(); }

void TFormMain::watchAnswers(bool cutIntoFrames)
{
    if (!onMainPort())
        return;
    if (!cutIntoFrames)
        answers_.bytesArrivedUncut();
    // The module is alive: what it still owes gets the whole bound again.
    if (answers_.waiting())
        answerTimer_.start(settings_.answerTimeoutMs);
    else
        answerTimer_.stop();
    restartIdleWatch();
}

void TFormMain::restartIdleWatch()
{
    if (onMainPort())
        idleTimer_.start(settings_.idleCheckMs);
}

void TFormMain::idleCheck()
{
    if (!onMainPort())
        return;
    // An answer still owed has its own bound; while the port chooser shows
    // another port, the check's answer would land on that port's page.
    if (answers_.waiting() || ui->CBPort->currentIndex() != MainPort) {
        restartIdleWatch();
        return;
    }
    const ByteBuffer request = idleCheckRequest();
    clientSocket_->write(reinterpret_cast<const char*>(request.data()), static_cast<qint64>(request.size()));
    answers_.requestSent(true);
    answerTimer_.start(settings_.idleAnswerMs);
    emit idleChecked();
}

void TFormMain::answersLost()
{
    if (!isConnected())
        return;
    // The module stopped answering (stopped, unplugged, its address taken):
    // the connection is given up, and the disconnect says why.
    failed_ = true;
    clientSocket_->abort();
}

void TFormMain::showEmptiedPage()
{
    // Nothing another module showed stays on screen while this one's answers are awaited.
    showPageState(emptiedPage(pageState()));
    i2cPage_->clearModuleValues();
}

void TFormMain::dispatchFrame(const Frame& frame)
{
    switch (routeFrame(frame.function, ui->CBPort->currentIndex() == MainPort)) {
    case FrameRoute::Variables:
        showAnswer(frame.data);
        break;
    case FrameRoute::I2CAnswer:
    case FrameRoute::I2CScanAnswer:
    case FrameRoute::I2CError:
        i2cPage_->receiveFrame(frame);
        break;
    case FrameRoute::Drop:
        break;
    }
}

void TFormMain::sendBytes(const ByteBuffer& bytes)
{
    sendBytes(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

void TFormMain::sendBytes(const QByteArray& bytes)
{
    if (!isConnected())
        return; // not connected: nothing is sent, nothing is reported
    if (changesTheModule(connectedPort_,
            ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())))
        && !lockForWrites())
        return;
    clientSocket_->write(bytes);
    if (connectedPort_ == kPortOfEntry[MainPort]) {
        answers_.requestSent();
        if (!answerTimer_.isActive())
            answerTimer_.start(settings_.answerTimeoutMs);
        restartIdleWatch();
    }
    emit sent(bytes);
}

// ---- the page's values

PageState TFormMain::pageState() const
{
    PageState page;
    auto& s = page.settings;
    s.baudText = ui->BaudCB->currentText();
    s.baudIndex = baudIndexOf(s.baudText);
    s.flowControl = ui->CBFlowCtrl->isChecked();
    s.timeout = ui->TimeEdit->cleanText().isEmpty() ? std::nullopt : std::optional<int>(ui->TimeEdit->value());
    for (int i = 0; i < 4; ++i) {
        s.ip[i] = ipEdits_[i]->text();
        s.mask[i] = maskEdits_[i]->text();
    }
    for (int i = 0; i < 6; ++i)
        s.mac[i] = macEdits_[i]->text();
    s.name = ui->NameMod_Edit->text();
    s.version = ui->LVersion->text();
    s.supply = ui->SupplyVoltL2->text();
    s.warnings = ui->WarningL2->text();
    for (int i = 0; i < kAdInputs; ++i) {
        page.db.ad[i] = adLabels_[i]->text();
        page.db.adEnabled[i] = adLabels_[i]->isEnabled();
    }
    for (int i = 0; i < kIoLines; ++i) {
        page.db.input[i] = directionBoxes_[i]->isChecked();
        page.db.state[i] = stateBoxes_[i]->isChecked();
        page.db.stateEnabled[i] = stateBoxes_[i]->isEnabled();
        page.db.lineVisible[i] = !directionBoxes_[i]->isHidden();
    }
    for (int i = 0; i < kBoxChannels; ++i) {
        page.box.inputState[i] = inputStateBoxes_[i]->isChecked();
        page.box.inputVolts[i] = inputVoltLabels_[i]->text();
        page.box.output[i] = outputBoxes_[i]->isChecked();
    }
    page.box.threshold = ui->AD_ThresholdTB->value();
    page.box.thresholdLabel = ui->AD_ThresholdL->text();
    page.dbGroupVisible = !ui->Ruvo_GB->isHidden();
    page.boxGroupVisible = !ui->RuvoBOX_GB->isHidden();
    page.supplyVisible = !ui->SupplyVoltL1->isHidden();
    page.fat24 = loadFilesPage_->model().fat24();
    return page;
}

void TFormMain::showPageState(const PageState& page)
{
    const auto& s = page.settings;
    if (s.baudIndex >= 0)
        ui->BaudCB->setCurrentIndex(s.baudIndex);
    else if (s.baudText.isEmpty())
        ui->BaudCB->setCurrentIndex(-1);
    ui->CBFlowCtrl->setChecked(s.flowControl);
    if (s.timeout)
        ui->TimeEdit->setValue(*s.timeout);
    else
        ui->TimeEdit->clear();
    for (int i = 0; i < 4; ++i) {
        ipEdits_[i]->setText(s.ip[i]);
        maskEdits_[i]->setText(s.mask[i]);
    }
    for (int i = 0; i < 6; ++i)
        macEdits_[i]->setText(s.mac[i]);
    ui->NameMod_Edit->setText(s.name);
    ui->LVersion->setText(s.version);
    ui->SupplyVoltL2->setText(s.supply);
    ui->WarningL2->setText(s.warnings);
    for (int i = 0; i < kAdInputs; ++i) {
        adLabels_[i]->setText(page.db.ad[i]);
        adLabels_[i]->setEnabled(page.db.adEnabled[i]);
    }
    for (int i = 0; i < kIoLines; ++i) {
        directionBoxes_[i]->setChecked(page.db.input[i]);
        stateBoxes_[i]->setChecked(page.db.state[i]);
        stateBoxes_[i]->setEnabled(page.db.stateEnabled[i]);
        directionBoxes_[i]->setVisible(page.db.lineVisible[i]);
        stateBoxes_[i]->setVisible(page.db.lineVisible[i]);
    }
    for (int i = 0; i < kBoxChannels; ++i) {
        inputStateBoxes_[i]->setChecked(page.box.inputState[i]);
        inputVoltLabels_[i]->setText(page.box.inputVolts[i]);
        outputBoxes_[i]->setChecked(page.box.output[i]);
    }
    ui->AD_ThresholdTB->setValue(page.box.threshold);
    ui->AD_ThresholdL->setText(page.box.thresholdLabel);
    ui->Ruvo_GB->setVisible(page.dbGroupVisible);
    ui->RuvoBOX_GB->setVisible(page.boxGroupVisible);
    for (QWidget* w : { static_cast<QWidget*>(ui->SupplyVoltL1), static_cast<QWidget*>(ui->SupplyVoltL2),
             static_cast<QWidget*>(ui->WarningL1), static_cast<QWidget*>(ui->WarningL2),
             static_cast<QWidget*>(ui->VoltWarningReadB) })
        w->setVisible(page.supplyVisible);
    // "Fat 24" belongs to the web files page, which takes it from the module type.
}

void TFormMain::showAnswer(ByteView answer)
{
    PageState page = pageState();
    const AnswerEffects effects = applyAnswer(page, answer);
    showPageState(page);
    if (effects.moduleType)
        loadFilesPage_->setModuleType(*effects.moduleType);
    if (effects.moduleName && isConnected()) {
        moduleNames_.insert(clientSocket_->peerAddress().toString(), *effects.moduleName);
        showModule();
    }
    for (const auto& request : effects.requests)
        sendBytes(request);
    if (effects.unknownVariable)
        showMessage(this, QStringLiteral("Unknown variable"), QStringLiteral("IP Packet error"), BoxIcon::None);
    emit answerShown();
}

// ---- settings page

void TFormMain::ChangeBaudBClick()
{
    if (ui->BaudCB->currentText().isEmpty())
        return; // no rate shown (a new connection's empty field): nothing to send
    sendBytes(baudRequest(ui->BaudCB->currentText(), ui->CBFlowCtrl->isChecked()));
}

void TFormMain::ChangeTimeBClick()
{
    if (ui->TimeEdit->cleanText().isEmpty())
        return; // no time-out shown: nothing to send
    int seconds = ui->TimeEdit->value();
    switch (timeoutStep(seconds)) {
    case TimeoutStep::TooShort:
        showMessage(this, kTimeoutTooShortText, QStringLiteral("Error"), BoxIcon::Error);
        seconds = kShortestTimeout;
        ui->TimeEdit->setValue(seconds);
        break;
    case TimeoutStep::AskDisable:
        if (!askYesNo(this, kDisableTimeoutQuestion, QStringLiteral("Warning"))) {
            ui->TimeEdit->setValue(kShortestTimeout);
            return;
        }
        break;
    case TimeoutStep::Send:
        break;
    }
    sendBytes(tcpTimeoutWriteRequest(static_cast<std::uint8_t>(seconds)));
}

bool TFormMain::lockForWrites()
{
    const auto peer = parseIpText(clientSocket_->peerAddress().toString().toStdString());
    const auto mac = macOfFields(pageState().settings.mac);
    for (const std::string& key :
        { peer ? moduleAddressKey(*peer) : std::string(), mac ? moduleMacKey(*mac) : std::string() }) {
        if (key.empty())
            continue;
        if (const LockAttempt got = writeLocks_.take(key, ui->EIPAdress->text().toStdString()); !got.taken) {
            writeLocks_.releaseAll();
            showMessage(this,
                QStringLiteral("Nothing was sent: the module is %1.").arg(QString::fromStdString(got.refusal)),
                QStringLiteral("Error"), BoxIcon::Error);
            return false;
        }
    }
    return true;
}

void TFormMain::sendAddress(const std::array<QString, 4>& fields, const QString& what, bool mask)
{
    using Fields = std::variant<std::array<std::uint8_t, 4>, FieldProblem>;
    const auto fieldsOk = [this](const Fields& bytes, const QString& name) {
        if (const auto* problem = std::get_if<FieldProblem>(&bytes)) {
            showMessage(this, fieldProblemText(*problem, name),
                problem->kind == FieldProblem::NotANumber ? kApplicationTitle : QStringLiteral("Error"),
                BoxIcon::Warning);
            return false;
        }
        return true;
    };
    const auto bytes = addressBytes(fields);
    if (!fieldsOk(bytes, what))
        return;
    const auto& value = std::get<std::array<std::uint8_t, 4>>(bytes);
    const ByteBuffer request = mask ? maskWriteRequest(value) : ipWriteRequest(value);
    if (!isConnected())
        return;
    // The module holds the pair after its restart: judge the value with the other as the page shows it.
    const auto other = addressBytes(mask ? pageState().settings.ip : pageState().settings.mask);
    if (!fieldsOk(other, mask ? QStringLiteral("IP address") : QStringLiteral("subnet mask")))
        return;
    discovery::AddressChange change;
    change.ip = mask ? std::get<std::array<std::uint8_t, 4>>(other) : value;
    change.mask = mask ? value : std::get<std::array<std::uint8_t, 4>>(other);
    change.current = parseIpText(clientSocket_->peerAddress().toString().toStdString()).value_or(change.current);
    change.mac = macOfFields(pageState().settings.mac);
    addressGuard_->check(change, this, [this, request] { sendBytes(request); });
}

void TFormMain::ChangeIPBClick() { sendAddress(pageState().settings.ip, QStringLiteral("IP address"), false); }

void TFormMain::ChangeSubMaskBClick() { sendAddress(pageState().settings.mask, QStringLiteral("subnet mask"), true); }

void TFormMain::ChangeNameModBClick() { sendBytes(nameRequest(ui->NameMod_Edit->text())); }

void TFormMain::ReadSetBClick() { sendBytes(readActualSettingsRequest()); }

void TFormMain::SaveSetBClick() { sendBytes(saveUserSettingsRequest()); }

void TFormMain::RestoreSetBClick() { sendBytes(restoreUserSettingsRequest()); }

void TFormMain::RestoreFacSetBClick() { sendBytes(restoreFactorySettingsRequest()); }

void TFormMain::VoltWarningReadBClick() { sendBytes(supplyReadRequest()); }

// ---- A/D and I/O groups

void TFormMain::ADGetValueBClick() { sendBytes(adGetValuesRequest()); }

void TFormMain::ReadIOBClick() { sendBytes(ioReadRequest()); }

void TFormMain::WriteIOBClick() { sendBytes(dbIoRequest(pageState().db)); }

void TFormMain::Read_BoxBClick() { sendBytes(boxReadButtonRequest()); }

void TFormMain::Write_BoxBClick() { sendBytes(boxWriteRequestOf(pageState().box)); }

void TFormMain::CBTCClick(int line)
{
    // An input line's state is the module's to report: its box is cleared and locked.
    const bool input = directionBoxes_[line]->isChecked();
    stateBoxes_[line]->setChecked(false);
    stateBoxes_[line]->setEnabled(!input);
}

void TFormMain::AD_ThresholdTBChange()
{
    ui->AD_ThresholdL->setText(QString::fromStdString(thresholdLabelText(ui->AD_ThresholdTB->value())));
}

} // namespace ruvo::setbench
