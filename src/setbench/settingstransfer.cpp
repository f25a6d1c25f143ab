// "Export settings…" and "Import settings…": the module at the address field
// read into a settings file, or a settings file compared with the module, shown
// and, when the user agrees, written. The same document and the same sequence
// as ruvo-config, each on a connection of its own.
#include "common/start/remembered.h"
#include "moduleconfig/configrunner.h"
#include "setbench/addressguard.h"
#include "setbench/dialogs.h"
#include "setbench/importsettingsform.h"
#include "setbench/mainwindow.h"
#include "setbench/pagerequests.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ruvo::setbench {

using moduleconfig::ConfigJob;
using moduleconfig::ConfigResult;
using Outcome = ConfigResult::Outcome;

namespace {

// Export and import share this key, so each starts in the folder the other used last.
const QString kSettingsFolderKey = QStringLiteral("folders/settings");

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// Starts a job and returns at once; the outcome reaches `then` later. Both menu items stay
// disabled until endSettingsTransfer, so each path through `then` must end there or start another
// job. Otherwise neither transfer can be started again.
void TFormMain::runSettingsJob(ConfigJob job, const QString& step, std::function<void(const ConfigResult&)> then)
{
    ui->MenuExportSettings->setEnabled(false);
    ui->MenuImportSettings->setEnabled(false);
    const QString before = statusText();
    setStatus(step);
    auto* runner = new moduleconfig::ConfigRunner(std::move(job), 0, this);
    connect(runner, &moduleconfig::ConfigRunner::done, this, [this, runner, before, step, then = std::move(then)] {
        // The runner is the sender of this signal, so it must not be deleted directly here.
        // Deferred deletion waits for the event loop that was running at this call, so the result
        // passed to `then` stays valid even while `then` shows a message box.
        runner->deleteLater();
        // The step is over: its text does not stay beside the box that tells its outcome.
        if (statusText() == step)
            setStatus(before);
        then(runner->result());
    });
    // Started after the connection is made, so a job that ends at once is still heard.
    runner->start();
}

// An empty status leaves the status line as it is, which the repeated comparison of an import
// uses.
void TFormMain::endSettingsTransfer(const QString& status)
{
    ui->MenuExportSettings->setEnabled(true);
    ui->MenuImportSettings->setEnabled(true);
    if (!status.isEmpty())
        setStatus(status);
    emit settingsTransferEnded();
}

// The early returns need no endSettingsTransfer, because the menu items are disabled only once
// runSettingsJob is called. From then on, each branch of the callback ends the transfer.
void TFormMain::MenuExportSettingsClick()
{
    const OpenAddress address = checkOpenAddress(ui->EIPAdress->text());
    if (address.result != OpenAddress::Valid) {
        setStatus(QStringLiteral("Invalid IP Address !"));
        return;
    }
    const Remembered remembered(settings_.rememberedProgram);
    const QString folder = settings_.rememberedProgram.isEmpty() ? QDir::homePath()
                                                                : remembered.folder(kSettingsFolderKey, QDir::homePath());
    const QString file = chooseSettingsFile(this, true, folder);
    if (file.isEmpty())
        return;
    // The folder is remembered as soon as a file is chosen, even if the export then fails.
    if (!settings_.rememberedProgram.isEmpty())
        Remembered(settings_.rememberedProgram).rememberFolderOf(kSettingsFolderKey, file);

    ConfigJob job;
    job.address = moduleconfig::ipLabel(address.bytes);
    // The callback runs after this method has returned, so it holds its own copies of the file
    // name and the address.
    runSettingsJob(job, QStringLiteral("Reading the settings..."),
        [this, file, ip = q(job.address)](const ConfigResult& r) {
        if (r.outcome != Outcome::Read) {
            showMessage(this, QStringLiteral("The settings of %1 could not be read: %2").arg(ip, q(r.reason)),
                QStringLiteral("Error"), BoxIcon::Error);
            endSettingsTransfer(QStringLiteral("Export failed"));
            return;
        }
        // QSaveFile writes to a temporary file and replaces the target at commit. A failed open, a
        // short write or a failed commit therefore leaves an earlier export of the same name
        // untouched.
        QSaveFile out(file);
        const QByteArray document = moduleconfig::settingsDocument(r.identity, r.settings);
        if (!out.open(QIODevice::WriteOnly) || out.write(document) != document.size() || !out.commit()) {
            showMessage(this, QStringLiteral("%1 could not be written.").arg(file), QStringLiteral("Error"),
                BoxIcon::Error);
            endSettingsTransfer(QStringLiteral("Export failed"));
            return;
        }
        endSettingsTransfer(QStringLiteral("Settings exported"));
    });
}

// Reads and parses the file before touching the connection, so a file that cannot be used leaves
// the open connection as it was. After that the connection is closed, a discovery is made if the
// file holds address fields, and importChecked does the rest.
void TFormMain::MenuImportSettingsClick()
{
    const OpenAddress address = checkOpenAddress(ui->EIPAdress->text());
    if (address.result != OpenAddress::Valid) {
        setStatus(QStringLiteral("Invalid IP Address !"));
        return;
    }
    const QString folder = settings_.rememberedProgram.isEmpty()
        ? QDir::homePath()
        : Remembered(settings_.rememberedProgram).folder(kSettingsFolderKey, QDir::homePath());
    const QString file = chooseSettingsFile(this, false, folder);
    if (file.isEmpty())
        return;
    if (!settings_.rememberedProgram.isEmpty())
        Remembered(settings_.rememberedProgram).rememberFolderOf(kSettingsFolderKey, file);

    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        showMessage(this, QStringLiteral("%1 could not be read.").arg(file), QStringLiteral("Error"), BoxIcon::Error);
        return;
    }
    const moduleconfig::ParsedDocument doc = moduleconfig::parseSettingsDocument(in.readAll());
    if (!doc.ok()) {
        showMessage(this, QStringLiteral("%1: %2. Nothing was sent.").arg(QFileInfo(file).fileName(), q(doc.error)),
            QStringLiteral("Error"), BoxIcon::Error);
        return;
    }
    // The module takes a new address only while no connection to it is open.
    const bool reopen = isConnected() && ui->CBPort->currentIndex() == MainPort;
    // Must come after `reopen` is worked out, since isConnected is what tells whether there was a
    // connection to restore.
    MenuCloseClick();
    // Gives up the keys lockForWrites took for the connection just closed; the import runs on a
    // connection of its own.
    writeLocks_.releaseAll();
    // Without address fields there is nothing to judge, so the discovery is skipped and the
    // context stays null.
    if (!doc.settings.hasAddressFields()) {
        importChecked(file, doc, reopen, nullptr, false);
        return;
    }
    // A new address is judged against a discovery made just before.
    const QString before = statusText();
    const QString step = QStringLiteral("Looking for the modules on the network...");
    setStatus(step);
    ui->MenuImportSettings->setEnabled(false);
    addressGuard_->discoverThen([this, file, doc, reopen, before, step](const discovery::AddressContext& context) {
        ui->MenuImportSettings->setEnabled(true);
        // The search is over: its text does not stay for the steps that follow.
        if (statusText() == step)
            setStatus(before);
        // The context arrives by reference, so it is copied into a shared pointer that can outlive
        // this callback and be held by the jobs that follow.
        importChecked(file, doc, reopen, std::make_shared<const discovery::AddressContext>(context), false);
    });
}

// Runs one job twice: first as a dry run that lists the differences, then, once the user agrees,
// as the real write. If the new subnet is out of this computer's reach and the user accepts that,
// the method calls itself with allowUnreachable set and compares afresh.
void TFormMain::importChecked(const QString& file, const moduleconfig::ParsedDocument& doc, bool reopen,
    std::shared_ptr<const discovery::AddressContext> context, bool allowUnreachable)
{
    ConfigJob job;
    job.kind = ConfigJob::Kind::Set;
    job.address = moduleconfig::ipLabel(checkOpenAddress(ui->EIPAdress->text()).bytes);
    job.wanted = doc.settings;
    job.expectedType = doc.type;
    job.dryRun = true;
    // The job holds a bare pointer, so the callbacks below capture `context` to keep the object
    // alive while a job may use it.
    job.addressContext = context.get();
    job.allowUnreachable = allowUnreachable;
    // Ends the transfer before opening the connection again, so the menu items are enabled by
    // then. It is copied into both callbacks, because this method has returned when they run.
    const auto finish = [this, reopen](const QString& status) {
        endSettingsTransfer(status);
        if (reopen)
            BOpenClick();
    };
    // The lambda is mutable because it clears dryRun in its own copy of the job.
    runSettingsJob(job, QStringLiteral("Comparing the settings..."),
        [this, job, file, finish, context, doc, reopen](const ConfigResult& compared) mutable {
        const QString ip = q(job.address);
        // A new subnet this computer does not reach is the user's call; the comparison runs again with it allowed.
        if (compared.unreachableOnly) {
            if (!askYesNo(this, q(discovery::unreachableQuestion(compared.reason)), QStringLiteral("Warning"))) {
                finish(QStringLiteral("Import cancelled"));
                return;
            }
            // Ends this round without a status text, so settingsTransferEnded is also emitted
            // before the second comparison. The connection is not opened here; `reopen` is passed
            // on for the next round to act on.
            endSettingsTransfer({});
            importChecked(file, doc, reopen, context, true);
            return;
        }
        if (compared.outcome == Outcome::Refused || compared.outcome == Outcome::Failed) {
            showMessage(this, QStringLiteral("%1 cannot take %2: %3").arg(ip, QFileInfo(file).fileName(), q(compared.reason)),
                QStringLiteral("Error"), BoxIcon::Error);
            finish(QStringLiteral("Import failed"));
            return;
        }
        // Tested after the failures, since a comparison that failed may have no differences to
        // show either.
        if (compared.differences.empty()) {
            showMessage(this, QStringLiteral("The module already has the settings of %1.").arg(QFileInfo(file).fileName()),
                QStringLiteral("Import settings"), BoxIcon::Information);
            finish(QStringLiteral("Nothing to import"));
            return;
        }
        QStringList differences;
        for (const auto& d : compared.differences)
            differences << q(moduleconfig::differenceText(d));
        // The count comes from the same list the dialog shows: three differences ask "Write these
        // 3 changes".
        const QString question = QStringLiteral("Write these %1 changes to the module at %2?")
                                     .arg(compared.differences.size())
                                     .arg(ip);
        if (!askToImport(this, file, differences, question)) {
            finish(QStringLiteral("Import cancelled"));
            return;
        }
        // Nothing else in the job changes, so the write works with the same wanted settings,
        // expected type and context the user has just agreed to. The menu items are still disabled
        // from the comparison, which leaves no gap for a second transfer.
        job.dryRun = false;
        // The write judges the address again: the context lives as long as the job.
        runSettingsJob(job, QStringLiteral("Writing the settings..."),
            [this, ip, finish, context](const ConfigResult& written) {
            // Unchanged counts as success too: the module then already holds what was wanted.
            if (written.outcome != Outcome::Changed && written.outcome != Outcome::Unchanged) {
                showMessage(this, QStringLiteral("The settings were not all written to %1: %2").arg(ip, q(written.reason)),
                    QStringLiteral("Error"), BoxIcon::Error);
                finish(QStringLiteral("Import failed"));
                return;
            }
            QString text = QStringLiteral("%1 settings written and confirmed.").arg(written.differences.size());
            // The result names the address the module has after the write. If it differs from the
            // one the job started with, the address field is updated before finish, which may open
            // the connection again.
            if (q(written.address) != ip) {
                ui->EIPAdress->setText(q(written.address));
                text += QStringLiteral(" The module is now at %1.").arg(q(written.address));
            }
            text += QStringLiteral(" \"Save user settings\" keeps them after a restart.");
            showMessage(this, text, QStringLiteral("Import settings"), BoxIcon::Information);
            finish(QStringLiteral("Settings imported"));
        });
    });
}

} // namespace ruvo::setbench
