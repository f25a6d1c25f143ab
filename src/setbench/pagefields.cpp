// The settings page's values: read from the controls into a PageState, shown
// from one, and a module's answer shown through the page logic (pagestate.h);
// where a complete main-port frame goes (mainport.h).
#include "setbench/dialogs.h"
#include "setbench/i2cpage/i2cpage.h"
#include "setbench/mainwindow.h"
#include "setbench/pagerequests.h"
#include "setbench/webfiles/loadfilespage.h"
#include "ui_mainwindow.h"

namespace ruvo::setbench {

using namespace ruvo::protocol;

// Takes a full snapshot of the controls, so that the page logic can work on plain values without
// widgets. showPageState is its counterpart: what is read here is written back there, apart from
// fat24.
PageState TFormMain::pageState() const
{
    PageState page;
    auto& s = page.settings;
    s.baudText = ui->BaudCB->currentText();
    s.baudIndex = baudIndexOf(s.baudText);
    s.flowControl = ui->CBFlowCtrl->isChecked();
    // A cleared spin box still returns its last number from value(), so an empty text has to be
    // caught first and kept as "no value".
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
        // isHidden() tells whether the box itself was hidden. isVisible() would also be false
        // while a parent is not shown, and writing that back would hide the line for good.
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
    // The web files page owns this flag; it is copied in so that the page logic sees it.
    page.fat24 = loadFilesPage_->model().fat24();
    return page;
}

// Writes every control from the page, including those an answer left alone, which simply get back
// the value pageState read from them.
void TFormMain::showPageState(const PageState& page)
{
    const auto& s = page.settings;
    // A listed rate selects its entry and an empty text clears the selection. A text that is not
    // in the list has index -1 but is not empty, so the box keeps what it shows.
    if (s.baudIndex >= 0)
        ui->BaudCB->setCurrentIndex(s.baudIndex);
    else if (s.baudText.isEmpty())
        ui->BaudCB->setCurrentIndex(-1);
    ui->CBFlowCtrl->setChecked(s.flowControl);
    // Clearing leaves the text blank, which pageState reads back as no value; setting 0 instead
    // would show a real timeout of zero.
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
        // The state box follows its direction box, the only one of the two whose visibility
        // pageState reads.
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
    // One flag moves all five supply and warning widgets together; pageState reads it back from
    // SupplyVoltL1 alone.
    for (QWidget* w : { static_cast<QWidget*>(ui->SupplyVoltL1), static_cast<QWidget*>(ui->SupplyVoltL2),
             static_cast<QWidget*>(ui->WarningL1), static_cast<QWidget*>(ui->WarningL2),
             static_cast<QWidget*>(ui->VoltWarningReadB) })
        w->setVisible(page.supplyVisible);
    // "Fat 24" belongs to the web files page, which takes it from the module type.
}

// Reads the page, lets applyAnswer change the copy, then shows the copy before acting on the
// effects. Follow-up requests, the module type and the name come back as effects because
// applyAnswer only has the page and the bytes to work with.
void TFormMain::showAnswer(ByteView answer)
{
    PageState page = pageState();
    const AnswerEffects effects = applyAnswer(page, answer);
    showPageState(page);
    if (effects.moduleType)
        loadFilesPage_->setModuleType(*effects.moduleType);
    // The name is filed under the peer's address, which the socket only has while connected;
    // without the test a late answer could be filed under an empty address.
    if (effects.moduleName && isConnected()) {
        moduleNames_.insert(link_->peerAddress().toString(), *effects.moduleName);
        showModule();
    }
    // Follow-up requests go out before the message below, so they do not wait for someone to close
    // it.
    for (const auto& request : effects.requests)
        sendBytes(request);
    if (effects.unknownVariable)
        showMessage(this, QStringLiteral("Unknown variable"), QStringLiteral("IP Packet error"), BoxIcon::None);
    // Emitted for every answer, also after one with an unknown variable.
    emit answerShown();
}

// Starts from the current page rather than a blank one, so emptiedPage decides which values go and
// which stay.
void TFormMain::showEmptiedPage()
{
    // Nothing another module showed stays on screen while this one's answers are awaited.
    showPageState(emptiedPage(pageState()));
    // The I2C page's values are not part of PageState, so they need their own clearing.
    i2cPage_->clearModuleValues();
}

// The route depends on the frame's function and on whether the port chooser shows the main port at
// this moment, not on the port that was connected.
void TFormMain::dispatchFrame(const Frame& frame)
{
    switch (routeFrame(frame.function, ui->CBPort->currentIndex() == MainPort)) {
    case FrameRoute::Variables:
        showAnswer(frame.data);
        break;
    case FrameRoute::I2CAnswer:
    case FrameRoute::I2CScanAnswer:
    case FrameRoute::I2CError:
        // The three I2C routes share one receiver, which gets the whole frame because it still has
        // to tell them apart; the variables route passes on the data only.
        i2cPage_->receiveFrame(frame);
        break;
    case FrameRoute::Drop:
        break;
    }
}

} // namespace ruvo::setbench
