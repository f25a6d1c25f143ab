/*
 * Asks the user through modal Qt boxes and hands back plain values, so callers need no dialog
 * types.
 */
#include "reflasher/app/standarddialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace ruvo::reflasher {

bool askWithBox(QWidget* owner, const QString& text, const QString& caption)
{
    // The caption also picks the icon, by an exact, case-sensitive match: "warning" would get the
    // question mark.
    QMessageBox box(caption == QLatin1String("Warning") ? QMessageBox::Warning : QMessageBox::Question, caption,
        text, QMessageBox::Yes | QMessageBox::No, owner);
    // Closing the box without Yes counts as a no.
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

} // namespace ruvo::reflasher
