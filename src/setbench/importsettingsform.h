#pragma once
// The question before an import writes a settings file to a module: the file,
// each difference from the module's settings, and Yes or No. Tests answer it
// through a replaceable function; the file choosers of the export and import
// are replaceable the same way.
#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TFormImportSettings;
}

namespace ruvo::setbench {

class TFormImportSettings : public QDialog {
    Q_OBJECT
public:
    TFormImportSettings(const QString& file, const QStringList& differences, const QString& question,
        QWidget* parent = nullptr);
    ~TFormImportSettings() override;

private:
    std::unique_ptr<Ui::TFormImportSettings> ui;
};

// True for Yes. Empty: the dialog above.
using ImportQuestionFunction
    = std::function<bool(QWidget* parent, const QString& file, const QStringList& differences, const QString& question)>;
void setImportQuestionFunction(ImportQuestionFunction f);
bool askToImport(QWidget* parent, const QString& file, const QStringList& differences, const QString& question);

// A settings file to write (`forSaving`) or to read; empty when cancelled. Empty function: a file dialog.
using SettingsFileFunction = std::function<QString(QWidget* parent, bool forSaving, const QString& folder)>;
void setSettingsFileFunction(SettingsFileFunction f);
QString chooseSettingsFile(QWidget* parent, bool forSaving, const QString& folder);

} // namespace ruvo::setbench
