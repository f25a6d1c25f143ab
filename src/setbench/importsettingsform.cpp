/*
 * Asks the person two things for a settings transfer: whether to write the listed differences, and
 * which file to use. Each question goes first to a replaceable function shared by the whole
 * process; when one is set, its answer is returned and no dialog is built. Setting an empty
 * function brings the dialogs back.
 */
#include "setbench/importsettingsform.h"

#include "ui_importsettingsform.h"

#include <QFileDialog>

namespace ruvo::setbench {

namespace {
ImportQuestionFunction& questionFunction()
{
    static ImportQuestionFunction f;
    return f;
}
SettingsFileFunction& fileFunction()
{
    static SettingsFileFunction f;
    return f;
}
const QString kFilter = QStringLiteral("Settings files (*.json);;All files (*)");
} // namespace

TFormImportSettings::TFormImportSettings(const QString& file, const QStringList& differences, const QString& question,
    QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFormImportSettings>())
{
    ui->setupUi(this);
    ui->LFile->setText(file);
    ui->LBDifferences->addItems(differences);
    ui->LQuestion->setText(question);
    connect(ui->BYes, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BNo, &QPushButton::clicked, this, &QDialog::reject);
}

// Defaulted here, not in the header, because the unique_ptr can delete the form only where its
// full type is known.
TFormImportSettings::~TFormImportSettings() = default;

void setImportQuestionFunction(ImportQuestionFunction f)
{
    questionFunction() = std::move(f);
}

bool askToImport(QWidget* parent, const QString& file, const QStringList& differences, const QString& question)
{
    if (questionFunction())
        return questionFunction()(parent, file, differences, question);
    TFormImportSettings dialog(file, differences, question, parent);
    return dialog.exec() == QDialog::Accepted;
}

void setSettingsFileFunction(SettingsFileFunction f)
{
    fileFunction() = std::move(f);
}

QString chooseSettingsFile(QWidget* parent, bool forSaving, const QString& folder)
{
    if (fileFunction())
        return fileFunction()(parent, forSaving, folder);
    if (forSaving) {
        QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Export settings"), folder, kFilter);
        // An empty path means cancelled and must stay empty. Otherwise "plan" becomes "plan.json",
        // while "Plan.JSON" is kept as typed.
        if (!path.isEmpty() && !path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
            path += QLatin1String(".json");
        return path;
    }
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Import settings"), folder, kFilter);
}

} // namespace ruvo::setbench
