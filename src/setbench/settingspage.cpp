// What the settings page and the A/D and I/O groups send: each button's
// request, the checks before an address change, and the module's write lock
// that every request changing the module takes first.
#include "common/network/iptext.h"
#include "common/runcontrol/modulelock.h"
#include "protocol/requests.h"
#include "protocol/variable_text.h"
#include "setbench/addressguard.h"
#include "setbench/dialogs.h"
#include "setbench/mainwindow.h"
#include "setbench/modulewrites.h"
#include "setbench/pagerequests.h"
#include "ui_mainwindow.h"

#include <variant>

namespace ruvo::setbench {

using namespace ruvo::protocol;

// ---- sending

void TFormMain::sendBytes(const ByteBuffer& bytes)
{
    // This QByteArray constructor copies the bytes, so the result does not depend on the caller's
    // buffer.
    sendBytes(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

// Checks the connection, takes the write lock if the frame needs it, and then sends. The sent
// signal comes last, so a frame stopped by either check emits nothing.
void TFormMain::sendBytes(const QByteArray& bytes)
{
    if (!isConnected())
        return; // not connected: nothing is sent, nothing is reported
    // The order around && matters: a frame that changes nothing skips lockForWrites, so reads go
    // out even while the module is locked elsewhere.
    if (changesTheModule(link_->port(),
            ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())))
        && !lockForWrites())
        return;
    link_->send(bytes);
    emit sent(bytes);
}

// Takes up to two keys, one for the peer's address and one for the MAC on the page, so that
// another holder is met under either. A part that cannot be read gives an empty key and is
// skipped. On success the keys stay in writeLocks_ after the return.
bool TFormMain::lockForWrites()
{
    const auto peer = parseIpText(link_->peerAddress().toString().toStdString());
    const auto mac = macOfFields(pageState().settings.mac);
    for (const std::string& key :
        { peer ? moduleAddressKey(*peer) : std::string(), mac ? moduleMacKey(*mac) : std::string() }) {
        if (key.empty())
            continue;
        if (const LockAttempt got = writeLocks_.take(key, ui->EIPAdress->text().toStdString()); !got.taken) {
            // When the MAC key is refused, the address key is already held; releasing both leaves
            // no half-taken lock behind.
            writeLocks_.releaseAll();
            showMessage(this,
                QStringLiteral("Nothing was sent: the module is %1.").arg(QString::fromStdString(got.refusal)),
                QStringLiteral("Error"), BoxIcon::Error);
            return false;
        }
    }
    return true;
}

// ---- settings page

void TFormMain::ChangeBaudBClick()
{
    if (ui->BaudCB->currentText().isEmpty())
        return; // no rate shown (a new connection's empty field): nothing to send
    sendBytes(baudRequest(ui->BaudCB->currentText(), ui->CBFlowCtrl->isChecked()));
}

// A field of 20 shows the message, becomes 30 and sends 30. A field of 0 sends 0 after Yes; after
// No it becomes 30 and nothing goes out.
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
    // The cast keeps one byte, so the field's range must not pass 255.
    sendBytes(tcpTimeoutWriteRequest(static_cast<std::uint8_t>(seconds)));
}

// Checks the edited fields before the connection, so a typing error is named even while
// disconnected. The other half of the pair is read only once connected, and a bad field there
// stops the sending too. Both halves then go to the address guard, which holds the callback that
// sends.
void TFormMain::sendAddress(const std::array<QString, 4>& fields, const QString& what, bool mask)
{
    using Fields = std::variant<std::array<std::uint8_t, 4>, FieldProblem>;
    const auto fieldsOk = [this](const Fields& bytes, const QString& name) {
        if (const auto* problem = std::get_if<FieldProblem>(&bytes)) {
            showMessage(this, fieldProblemText(*problem, name),
                problem->kind == FieldProblem::NotANumber ? kApplicationName : QStringLiteral("Error"),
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
    // A peer address that cannot be parsed leaves the default of AddressChange in place.
    change.current = parseIpText(link_->peerAddress().toString().toStdString()).value_or(change.current);
    change.mac = macOfFields(pageState().settings.mac);
    // The request is captured by value, so the callback stays valid after this method has
    // returned. sendBytes checks the connection and the lock again at that moment.
    addressGuard_->check(change, this, [this, request] { sendBytes(request); });
}

void TFormMain::ChangeIPBClick() { sendAddress(pageState().settings.ip, QStringLiteral("IP address"), false); }

// With mask true the roles swap: the mask fields are the new value and the IP fields are the other
// half of the pair.
void TFormMain::ChangeSubMaskBClick() { sendAddress(pageState().settings.mask, QStringLiteral("subnet mask"), true); }

void TFormMain::ChangeNameModBClick() { sendBytes(nameRequest(ui->NameMod_Edit->text())); }

void TFormMain::ReadSetBClick() { sendBytes(readActualSettingsRequest()); }

// Save and the restores take no lock themselves; sendBytes asks changesTheModule about their
// frames as about any other.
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
    // Uses the same text function as setThresholdPosition, so a position reads alike whether the
    // user or an answer set it.
    ui->AD_ThresholdL->setText(QString::fromStdString(thresholdLabelText(ui->AD_ThresholdTB->value())));
}

} // namespace ruvo::setbench
