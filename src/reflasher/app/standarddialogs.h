#pragma once
// The Yes/No box and the file-open dialog that Reflasher's main window uses
// unless a test gives its own (setQuestionFunction, setFileChooser).
#include <QString>

class QWidget;

namespace ruvo::reflasher {

// A Yes/No box over `owner`, a warning when the caption is "Warning"; true for Yes.
bool askWithBox(QWidget* owner, const QString& text, const QString& caption);

// A file-open dialog for one existing file; the empty text when cancelled.
QString chooseWithDialog(QWidget* owner, const QString& filter, const QString& startFolder);

} // namespace ruvo::reflasher
