// The main window's side of its three page widgets: where each one sits, the
// connection and message boxes it borrows, and what the window hands it.
#include "setbench/dialogs.h"
#include "setbench/i2cpage/i2cpage.h"
#include "setbench/mainwindow.h"
#include "setbench/uart/uartpage.h"
#include "setbench/webfiles/loadfilespage.h"
#include "ui_mainwindow.h"

#include <QTcpSocket>

namespace ruvo::setbench {

namespace {

BoxIcon boxIconOf(PageIcon icon)
{
    switch (icon) {
    case PageIcon::Warning:
        return BoxIcon::Warning;
    case PageIcon::Error:
        return BoxIcon::Error;
    case PageIcon::None:
        break;
    }
    return BoxIcon::None;
}

// The pages' boxes go the window's way, so window tests answer them too.
void pageBox(QWidget* parent, const QString& text, const QString& caption, PageIcon icon)
{
    showMessage(parent, text, caption, boxIconOf(icon));
}

} // namespace

PageConnection TFormMain::pageConnection()
{
    return {
        [this] { return isConnected(); },
        [this](const QByteArray& bytes) { sendBytes(bytes); },
        // As "Close" does: a graceful close, so the last block of a load still
        // reaches the module (an abort would drop it).
        [this] { MenuCloseClick(); },
    };
}

void TFormMain::hostPages()
{
    // The form places the pages in their group boxes; they get the connection and the boxes here.
    uartPage_ = ui->UartTerminalPage;
    uartPage_->setConnection(pageConnection());
    uartPage_->setBoxFunction(pageBox);

    i2cPage_ = ui->I2CPage;
    i2cPage_->setConnection(pageConnection());
    i2cPage_->setBoxFunction(pageBox);

    loadFilesPage_ = ui->LoadFilesPage;
    loadFilesPage_->setConnection(pageConnection());
    loadFilesPage_->setBoxFunction(pageBox);
    loadFilesPage_->setFolderMemory(settings_.rememberedProgram);
}

void TFormMain::uartReceive(const QByteArray& bytes) { uartPage_->receive(bytes); }

void TFormMain::handleUploadAnswer(const QByteArray& bytes) { loadFilesPage_->uploadAnswer(bytes); }

void TFormMain::connectionEndedForPages() { loadFilesPage_->connectionEnded(); }

} // namespace ruvo::setbench
