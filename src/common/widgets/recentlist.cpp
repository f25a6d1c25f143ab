/*
 * Attaches a completer and a trailing arrow action to a line edit, and opens the whole list on the
 * arrow or on a combo box's keys. The string list model is the only store of the entries:
 * `setEntries` replaces its content, and the completer and `showAll` read from it. The field is
 * this object's parent, so the object and its event filter go when the field goes.
 */
#include "common/widgets/recentlist.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <QStyle>
#include <QToolButton>

namespace ruvo::widgets {

RecentList::RecentList(QLineEdit* field, const QString& name)
    : QObject(field)
    , field_(field)
    , model_(new QStringListModel(this))
    , completer_(new QCompleter(model_, this))
{
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setMaxVisibleItems(12);
    field_->setCompleter(completer_);
    completer_->popup()->setAccessibleName(name);

    arrow_ = field_->addAction(field_->style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    arrow_->setToolTip(name + QStringLiteral(" (Alt+Down)"));
    connect(arrow_, &QAction::triggered, this, &RecentList::showAll);
    // The arrow's button has no caption (so no mnemonic to miss): its name is for a screen reader.
    for (QToolButton* button : field_->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (button->defaultAction() == arrow_)
            button->setAccessibleName(name);
    field_->installEventFilter(this);
    // Starts through the same path as later changes, which hides the arrow while there is nothing
    // to offer.
    setEntries({});
}

void RecentList::setEntries(const QStringList& entries)
{
    model_->setStringList(entries);
    arrow_->setVisible(!entries.isEmpty());
}

QStringList RecentList::entries() const { return model_->stringList(); }

QAbstractItemView* RecentList::popup() const { return completer_->popup(); }

void RecentList::showAll()
{
    if (model_->rowCount() == 0)
        return;
    field_->setFocus(Qt::PopupFocusReason);
    // An empty prefix matches every entry; one left over from typing would narrow the list.
    completer_->setCompletionPrefix(QString());
    completer_->complete();
}

bool RecentList::eventFilter(QObject* watched, QEvent* event)
{
    // With the popup open, its keys are left alone, so Down moves through the list instead of
    // opening it again.
    if (watched == field_ && event->type() == QEvent::KeyPress && !popup()->isVisible()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keys of the numeric keypad carry this modifier; without the mask they would fail the
        // comparisons below.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Down && (mods == Qt::NoModifier || mods == Qt::AltModifier))
            || (key->key() == Qt::Key_F4 && mods == Qt::NoModifier)) {
            showAll();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ruvo::widgets
