/*
 * Runs the dialog that gives a module a new address in three steps: choose the module, choose the
 * network board, type the address. Module scans run through `worker_` and end in a callback, while
 * the board list, the ping and the change run directly in the handlers. Rows hold raw pointers to
 * records of `scanner_`, so a list must be emptied before its records go. Before a well-formed
 * address is sent it passes a new discovery, the verdict, the module locks and a ping, in that
 * order.
 */
#include "discovery/changeipform/changeipform.h"

#include "common/logging/reporter.h"
#include "common/network/iptext.h"
#include "common/widgets/fieldwidth.h"
#include "discovery/addresscontext.h"
#include "ui_changeipform.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QTreeWidgetItem>

#include <algorithm>
#include <array>

namespace ruvo::discovery {

namespace {

// Column 0 keeps the address of the row's record under this role, as an integer.
constexpr int kRecordRole = Qt::UserRole;
// The dialog's size at a small font; a larger font makes it larger.
constexpr QSize kSmallestSize(600, 220);
// The columns' set widths; the name of a module takes the rest.
constexpr std::initializer_list<int> kDeviceWidths { 120, 100, 40, 50, 50 };
constexpr std::initializer_list<int> kBoardWidths { 120, 100, 120, 220 };

// The order is by character code, not by number or language: "eth10" comes before "eth2", and "B"
// before "a".
int compareText(const QString& first, const QString& second)
{
    const int c = QString::compare(first, second, Qt::CaseSensitive);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

// A row that sorts by its first column with the dialog's own order.
class SortedRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // sortItems orders the rows through this operator, which looks at column 0 whatever column was
    // asked for.
    bool operator<(const QTreeWidgetItem& other) const override { return compareText(text(0), other.text(0)) < 0; }
};

// The list owns the row, but the row does not own the record: `record` must stay alive until the
// row is cleared.
template <class Record>
void addRow(QTreeWidget* list, const QStringList& columns, const Record& record)
{
    auto* row = new SortedRow(list, columns);
    row->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(&record)));
}

// `Record` must be the type addRow stored in this list, since the cast cannot check it. The result
// is null when nothing is selected or the selected row carries no record.
template <class Record>
const Record* recordOf(const QTreeWidget* list)
{
    const auto rows = list->selectedItems();
    if (rows.isEmpty())
        return nullptr;
    return reinterpret_cast<const Record*>(rows.first()->data(0, kRecordRole).value<quintptr>());
}

QString text(const std::string& s) { return QString::fromStdString(s); }

bool askWithWarningBox(QWidget* parent, const QString& question, const QString& caption)
{
    QMessageBox box(QMessageBox::Warning, caption, question, QMessageBox::Yes | QMessageBox::No, parent);
    // Any result other than Yes counts as a refusal.
    return box.exec() == QMessageBox::Yes;
}

void tellWithErrorBox(QWidget* parent, const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

// Every column as wide as its widest text, and not narrower than its set width;
// the last one takes what is left of the list.
void fitColumns(QTreeWidget* list, std::initializer_list<int> setWidths)
{
    int c = 0;
    for (const int least : setWidths) {
        // The content width is set first and then read back: contents of 90 with a least width of
        // 120 give 120, contents of 150 stay at 150.
        list->resizeColumnToContents(c);
        list->setColumnWidth(c, std::max(least, list->columnWidth(c)));
        ++c;
    }
}

void reportFromForm(const Report& r)
{
    ruvo::reportMessage("ChangeIPAddForm", r.line, r.function.c_str(), r.outputs, r.level, ruvo::ReportAction::None,
        QString::fromStdString(r.message));
}

} // namespace

// The scanner is a parameter of these calls, except of the last, which needs none. That lets
// `scanDevices` run on the worker's own scanner while the ping, the board scan and the change use
// the dialog's `scanner_`.
ChangeIPNetwork ChangeIPNetwork::scanner()
{
    return {
        [](VRKCScanVarnokDevice& s) { s.scanVarnokDevice(); },
        [](VRKCScanVarnokDevice& s) { s.scanNetworkBoard(); },
        [](VRKCScanVarnokDevice& s, const std::string& address) { return s.testPing(address); },
        [](VRKCScanVarnokDevice& s, const VRKCVarnokDevice& device, const VRKCNetBoard& board,
            const std::string& address) { return s.changeIPAdd(device, board, address); },
        [] { return localSubnets(); },
    };
}

TFormChangeIPAdd::TFormChangeIPAdd(QWidget* parent, ScannerSettings settings)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFormChangeIPAdd>())
    , scanner_(kWaitTime, settings)
    , network_(ChangeIPNetwork::scanner())
    , ask_(askWithWarningBox)
    , tell_(tellWithErrorBox)
    , report_(reportFromForm)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
    setModal(false);
    for (QLineEdit* field : { ui->IPAdd0_Edit, ui->IPAdd1_Edit, ui->IPAdd2_Edit, ui->IPAdd3_Edit })
        widgets::fitFieldTo(field, QStringLiteral("255"), widgets::FieldFit::Exactly);
    // The three steps take one place, as large as the largest needs: nothing
    // moves from one step to the next.
    for (QWidget* group : { ui->ScanDeviceGB, ui->ScanNetBoardGB, ui->ChangeIPAddDeviceGB }) {
        QSizePolicy policy = group->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        group->setSizePolicy(policy);
    }

    fitColumns(ui->ScanVarnokDevicesListV, kDeviceWidths);
    fitColumns(ui->ScanNetworkBoardListV, kBoardWidths);
    ui->ScanVarnokDevicesListV->header()->setAccessibleName(QStringLiteral("Columns of the module list"));
    ui->ScanNetworkBoardListV->header()->setAccessibleName(QStringLiteral("Columns of the network board list"));
    for (QTreeWidget* list : { ui->ScanVarnokDevicesListV, ui->ScanNetworkBoardListV }) {
        // Rows are put in order once, by sortItems after a list is filled, and not while they are
        // added or by a click on the header.
        list->header()->setSectionsClickable(false);
        list->setSortingEnabled(false);
        // A click anywhere on the list counts, also one below the last row;
        // Enter picks the current row as a click does.
        list->viewport()->installEventFilter(this);
        // Mouse events go to the viewport and key presses to the list itself, so the filter has to
        // sit on both.
        list->installEventFilter(this);
    }
    showStep(1);

    connect(ui->BScan, &QPushButton::clicked, this, &TFormChangeIPAdd::BScanClick);
    connect(ui->BackB, &QPushButton::clicked, this, &TFormChangeIPAdd::BackBClick);
    connect(ui->ChangeIPAddDeviceB, &QPushButton::clicked, this, &TFormChangeIPAdd::ChangeIPAddDeviceBClick);
    connect(ui->CloseB, &QPushButton::clicked, this, &QDialog::close);
}

// Deleting the Ui object needs its complete type, which the include of ui_changeipform.h provides
// here.
TFormChangeIPAdd::~TFormChangeIPAdd() = default;

int TFormChangeIPAdd::ScanVarnokDevicesListVCompare(const QString& first, const QString& second)
{
    return compareText(first, second);
}

int TFormChangeIPAdd::ScanNetworkBoardListVCompare(const QString& first, const QString& second)
{
    return compareText(first, second);
}

bool TFormChangeIPAdd::eventFilter(QObject* watched, QEvent* event)
{
    // The release comes after the view has moved its selection to the clicked row.
    if (event->type() == QEvent::MouseButtonRelease) {
        // The zero timer lets the view finish with the release first, so a handler that clears or
        // hides a list does not do so in the middle of the view's own event handling. The mouse
        // button is not looked at.
        if (watched == ui->ScanVarnokDevicesListV->viewport())
            QTimer::singleShot(0, this, &TFormChangeIPAdd::ScanVarnokDevicesListVClick);
        else if (watched == ui->ScanNetworkBoardListV->viewport())
            QTimer::singleShot(0, this, &TFormChangeIPAdd::ScanNetworkBoardListVClick);
    }
    // Enter on a list picks its current row; the dialog's default button does not also take it.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == ui->ScanVarnokDevicesListV) {
                ScanVarnokDevicesListVClick();
                return true;
            }
            if (watched == ui->ScanNetworkBoardListV) {
                ScanNetworkBoardListVClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// isVisibleTo ignores whether the dialog itself is shown, so the step is also right while the
// dialog is hidden. Step 1 is the answer when neither other group is visible.
int TFormChangeIPAdd::step() const
{
    if (ui->ScanNetBoardGB->isVisibleTo(this))
        return 2;
    if (ui->ChangeIPAddDeviceGB->isVisibleTo(this))
        return 3;
    return 1;
}

void TFormChangeIPAdd::showStep(int step)
{
    ui->ScanDeviceGB->setVisible(step == 1);
    ui->ScanNetBoardGB->setVisible(step == 2);
    ui->ChangeIPAddDeviceGB->setVisible(step == 3);
}

void TFormChangeIPAdd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Showing the dialog again starts over at step 1 with a new scan.
    FormShow();
}

void TFormChangeIPAdd::FormShow()
{
    // The larger value counts in each direction: a minimum of 720 by 200 becomes 720 by 220. This
    // comes before the move, because the centring uses the new width and height.
    resize(minimumSizeHint().expandedTo(kSmallestSize));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    showStep(1);
    ui->ScanVarnokDevicesListV->setEnabled(true);
    BScanClick();
}

void TFormChangeIPAdd::BScanClick()
{
    ui->ScanVarnokDevicesListV->clear();
    ui->BScan->setEnabled(false);
    // This row carries no record, so selectedDevice gives null while it is selected and a click on
    // it does not lead to the next step.
    new QTreeWidgetItem(ui->ScanVarnokDevicesListV, QStringList { QStringLiteral("Processing...") });
    if (worker_.running())
        return; // shown again while a scan was under way: that scan fills the list
    worker_.start(scanner_, network_.scanDevices, [this](VRKCScanVarnokDevice& found) { showFound(found); });
}

void TFormChangeIPAdd::showFound(VRKCScanVarnokDevice& found)
{
    // The rows are gone before the scanner replaces its records, so no row
    // ever points to a freed record.
    ui->ScanVarnokDevicesListV->clear();
    scanner_.takeDevicesOf(found);
    // From here on the records belong to `scanner_`, not to the worker's scanner, and the pointers
    // stored in the rows stay good until the next scan result is taken over.
    for (const auto& d : scanner_.deviceList()) {
        addRow(ui->ScanVarnokDevicesListV,
            { text(d->macAddress), text(d->ipAddress), text(d->typeText), text(d->fwVersionText),
                text(d->hwVersionText), QString::fromLatin1(d->name) },
            *d);
    }
    // The sort and the column widths depend on the texts, so both follow the filling.
    ui->ScanVarnokDevicesListV->sortItems(0, Qt::AscendingOrder);
    fitColumns(ui->ScanVarnokDevicesListV, kDeviceWidths);
    ui->BScan->setEnabled(true);
    emit scanFinished();
}

void TFormChangeIPAdd::ScanVarnokDevicesListVClick()
{
    // The adapters are listed again on every click, even one that selects nothing.
    ui->ScanNetworkBoardListV->clear();
    // The board rows are cleared before this call, so that none of them can outlast the record it
    // points to. The call runs in the click handler itself, so the dialog waits for it.
    network_.scanBoards(scanner_);
    for (const auto& b : scanner_.boardList())
        addRow(ui->ScanNetworkBoardListV,
            { text(b->name), text(b->ipAddress), text(b->macAddress), text(b->description) }, *b);
    ui->ScanNetworkBoardListV->sortItems(0, Qt::AscendingOrder);
    fitColumns(ui->ScanNetworkBoardListV, kBoardWidths);

    // Without a selected module the dialog stays at its present step, with only the board list
    // renewed.
    const VRKCVarnokDevice* device = selectedDevice();
    if (!device)
        return;
    // With a single board there is nothing to choose, so step 2 is skipped. The row is still
    // selected in code, because the later steps read the board from the list's selection. With no
    // board, or with several, step 2 is shown.
    if (ui->ScanNetworkBoardListV->topLevelItemCount() == 1) {
        QTreeWidgetItem* only = ui->ScanNetworkBoardListV->topLevelItem(0);
        ui->ScanNetworkBoardListV->setCurrentItem(only);
        only->setSelected(true);
        if (const VRKCNetBoard* board = selectedBoard()) {
            showStep(3);
            fillAddressStep(*device, *board);
            return;
        }
    }
    showStep(2);
}

void TFormChangeIPAdd::ScanNetworkBoardListVClick()
{
    // A click on empty space can arrive with nothing selected; the dialog then stays at step 2.
    const VRKCVarnokDevice* device = selectedDevice();
    const VRKCNetBoard* board = selectedBoard();
    if (!device || !board)
        return;
    showStep(3);
    fillAddressStep(*device, *board);
}

void TFormChangeIPAdd::fillAddressStep(const VRKCVarnokDevice& device, const VRKCNetBoard& board)
{
    // The proposal lies in the adapter's /24 network whatever its mask; the
    // user types the last number.
    ui->MACAddress_Label->setText(text(device.macAddress));
    ui->IPAdd0_Edit->setText(QString::number(board.ip[0]));
    ui->IPAdd1_Edit->setText(QString::number(board.ip[1]));
    ui->IPAdd2_Edit->setText(QString::number(board.ip[2]));
    ui->IPAdd3_Edit->setText(QStringLiteral("?"));
}

void TFormChangeIPAdd::BackBClick()
{
    showStep(1);
    BScanClick();
}

// Back is switched together with the send button, because going back clears the module list whose
// selection the sending still reads.
void TFormChangeIPAdd::setSendButtonsEnabled(bool enabled)
{
    ui->ChangeIPAddDeviceB->setEnabled(enabled);
    ui->BackB->setEnabled(enabled);
}

void TFormChangeIPAdd::ChangeIPAddDeviceBClick()
{
    if (ui->IPAdd3_Edit->text() == QStringLiteral("?"))
        return;
    const QString address = ui->IPAdd0_Edit->text() + '.' + ui->IPAdd1_Edit->text() + '.' + ui->IPAdd2_Edit->text()
        + '.' + ui->IPAdd3_Edit->text();
    const std::string newAddress = address.toLocal8Bit().toStdString();
    // Only the outcome of this test is used here; judgeAndSend parses the text again for its own
    // use.
    std::array<std::uint8_t, 4> parsed {};
    if (!VRKCScanVarnokDevice::testIPAddress(newAddress, parsed)) {
        sendChange(newAddress, address); // the scanner refuses the text and says why
        return;
    }
    // The buttons stay off while the discovery runs. The return paths of judgeAndSend and
    // sendChange switch them on again, and a new path must do the same or the dialog stays locked
    // at this step.
    setSendButtonsEnabled(false);
    // A discovery just before the change: who answers where now.
    if (!worker_.start(scanner_, network_.scanDevices, [this, newAddress, address](VRKCScanVarnokDevice& found) {
            // The found records are only copied into plain values and `scanner_` keeps its own, so
            // the rows selected in both lists still point to live records.
            judgeAndSend(seenModules(found.deviceList()), newAddress, address);
        }))
        setSendButtonsEnabled(true);
}

std::vector<LocalSubnet> TFormChangeIPAdd::adapterSubnets() const
{
    std::vector<LocalSubnet> out;
    if (network_.adapters)
        out = network_.adapters();
    // When the adapters cannot be read or none qualifies, the boards of the last listing take
    // their place, with the masks the scanner recorded.
    if (out.empty())
        for (const auto& b : scanner_.boardList())
            out.push_back({ b->name, b->ip, b->mask });
    return out;
}

void TFormChangeIPAdd::judgeAndSend(const std::vector<SeenModule>& seen, const std::string& newAddress,
    const QString& address)
{
    // Read anew, because the dialog kept handling events during the discovery and the selection
    // may be gone by now.
    const VRKCVarnokDevice* device = selectedDevice();
    const VRKCNetBoard* board = selectedBoard();
    if (!device || !board) {
        setSendButtonsEnabled(true);
        return;
    }
    AddressChange change;
    change.mac = device->mac;
    change.current = device->ip;
    // The result can be ignored: this text already passed the same test before the discovery was
    // started.
    VRKCScanVarnokDevice::testIPAddress(newAddress, change.ip);
    change.mask = board->mask;
    // The planned list is empty because the dialog changes one module at a time.
    const AddressVerdict verdict = judgeAddressChange(change, { adapterSubnets(), seen, {} });
    if (verdict.step == AddressVerdict::Step::Refuse) {
        setSendButtonsEnabled(true);
        tell_(this, QString::fromStdString(verdict.text), QStringLiteral("Error"));
        return;
    }
    if (verdict.step == AddressVerdict::Step::Ask
        && !ask_(this, QString::fromStdString(verdict.text), QStringLiteral("Warning"))) {
        setSendButtonsEnabled(true);
        return;
    }
    // The locks are held over the ping, its question and the sending, and are released below
    // whether or not the change went out.
    if (!lockModule(*device, newAddress)) {
        setSendButtonsEnabled(true);
        return;
    }
    sendChange(newAddress, address);
    locks_.releaseAll();
}

bool TFormChangeIPAdd::lockModule(const VRKCVarnokDevice& device, const std::string& newAddress)
{
    // Three keys guard the change: the module's MAC, its present address and the address it is to
    // get. A new address that does not parse gives an empty key, which is skipped.
    const auto to = parseIpText(newAddress);
    for (const std::string& key : { moduleMacKey(device.mac), moduleAddressKey(device.ip),
             to ? moduleAddressKey(*to) : std::string() }) {
        if (key.empty())
            continue;
        if (const LockAttempt got = locks_.take(key, device.macAddress); !got.taken) {
            // It is all or nothing: when one key is refused, those taken before it are given back,
            // so a failed attempt leaves no lock behind.
            locks_.releaseAll();
            tell_(this, QString::fromStdString(addressNotChangedText(std::string("the module is ").append(got.refusal))),
                QStringLiteral("Error"));
            return false;
        }
    }
    return true;
}

// Also called straight from the click with text that failed the address test; that path has no
// verdict and no locks, and is meant to end in the error message below.
void TFormChangeIPAdd::sendChange(const std::string& newAddress, const QString& address)
{
    setSendButtonsEnabled(false);
    // An answer to the ping means that some device already uses the address, also one that is not
    // a module and so was not in the discovery. The user may still go on.
    if (network_.ping(scanner_, newAddress)
        && !ask_(this, QString::fromLatin1(kAddressInUse), QStringLiteral("Warning"))) {
        setSendButtonsEnabled(true);
        return;
    }

    // The selection is read after the question, since a message box handles events while it is
    // open and the lists may have changed meanwhile.
    const VRKCVarnokDevice* device = selectedDevice();
    const VRKCNetBoard* board = selectedBoard();
    // A missing selection takes the same path as a failed change. After a success the new scan
    // shows the modules as they answer now.
    if (device && board && network_.changeAddress(scanner_, *device, *board, newAddress)) {
        setSendButtonsEnabled(true);
        showStep(1);
        BScanClick();
        return;
    }
    reportError(__LINE__, "TFormChangeIPAdd::ChangeIPAddDeviceBClick", "changeIPAdd failed");
    setSendButtonsEnabled(true);
    // The log alone would leave the user guessing why nothing changed.
    std::array<std::uint8_t, 4> parsed {};
    // The text is tested again only to choose the message: a well-formed address means the sending
    // failed, otherwise its format is to blame.
    tell_(this,
        VRKCScanVarnokDevice::testIPAddress(newAddress, parsed)
            ? QStringLiteral("The address change could not be sent.")
            : QStringLiteral("IP Address bad format : ") + address,
        QStringLiteral("Error"));
}

// The pointer is good only until the module list is filled again, so it should be fetched anew
// rather than kept.
const VRKCVarnokDevice* TFormChangeIPAdd::selectedDevice() const
{
    return recordOf<VRKCVarnokDevice>(ui->ScanVarnokDevicesListV);
}

const VRKCNetBoard* TFormChangeIPAdd::selectedBoard() const
{
    return recordOf<VRKCNetBoard>(ui->ScanNetworkBoardListV);
}

void TFormChangeIPAdd::reportError(int line, const char* function, const std::string& message) const
{
    // An empty `report_` is allowed and drops the message.
    if (report_)
        report_({ line, function, ruvo::output::Defaults, ruvo::kLevelError, message });
}

} // namespace ruvo::discovery
