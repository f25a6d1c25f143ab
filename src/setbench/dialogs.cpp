/*
 * Shows a message or asks a yes-or-no question, through a replacement function if one is set and
 * otherwise in a modal Qt box. The replacements are shared by the whole process and are looked up
 * at each call, so setting one affects the next box.
 */
#include "setbench/dialogs.h"

#include <QMessageBox>

namespace ruvo::setbench {

namespace {
// Being local to the function, the static is built on first use, whatever the order in which other
// globals are initialized.
MessageFunction& messageFunction()
{
    static MessageFunction f;
    return f;
}
QuestionFunction& questionFunction()
{
    static QuestionFunction f;
    return f;
}

QMessageBox::Icon qtIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

void setMessageFunction(MessageFunction f) { messageFunction() = std::move(f); }
void setQuestionFunction(QuestionFunction f) { questionFunction() = std::move(f); }

void showMessage(QWidget* parent, const QString& text, const QString& caption, BoxIcon icon)
{
    if (messageFunction()) {
        messageFunction()(parent, text, caption, icon);
        return;
    }
    QMessageBox box(qtIcon(icon), caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool askYesNo(QWidget* parent, const QString& text, const QString& caption)
{
    if (questionFunction())
        return questionFunction()(parent, text, caption);
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Closing the box or pressing Escape counts as No.
    return box.exec() == QMessageBox::Yes;
}

} // namespace ruvo::setbench
