/*
 * Gives a line edit a completer over a string list and a drop-down button painted by the field's
 * style. `setValues` fills the model that the completer, `values` and `showAll` share, and shows
 * or hides the button to match. Button and keys both end in `showAll`, while typing goes through
 * the completer directly. The object is a child of the field and holds a reference to it, so it
 * must not be used after the field is gone.
 */
#include "common/widgets/recentvalues.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

namespace ruvo::widgets {

namespace {

// The style's own drop-down arrow, in the field's colours.
QIcon dropDownArrow(const QWidget& field)
{
    const int side = field.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &field);
    const qreal ratio = field.devicePixelRatioF();
    // The pixmap is sized in device pixels but painted in logical ones: with a side of 16 and a
    // ratio of 2 it has 32 by 32 pixels, while the arrow's rectangle stays 16 by 16.
    QPixmap picture(QSize(side, side) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QStyleOption option;
    option.initFrom(&field);
    option.rect = QRect(0, 0, side, side);
    field.style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, &field);
    return QIcon(picture);
}

} // namespace

RecentValues::RecentValues(QLineEdit& field, const QString& listName)
    : QObject(&field)
    , field_(field)
    , model_(new QStringListModel(this))
    , completer_(new QCompleter(model_, this))
{
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    field_.setCompleter(completer_);
    completer_->popup()->setAccessibleName(listName);
    // After the field has taken the value.
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, &RecentValues::picked);

    dropDown_ = field_.addAction(dropDownArrow(field_), QLineEdit::TrailingPosition);
    dropDown_->setToolTip(listName);
    // The action's associated objects include the field itself, which must keep its own accessible
    // name; only the button made for the action gets the list's.
    for (QObject* button : dropDown_->associatedObjects())
        if (button != &field_)
            if (auto* w = qobject_cast<QWidget*>(button))
                w->setAccessibleName(listName);
    // Hidden until `setValues` brings at least one value.
    dropDown_->setVisible(false);
    connect(dropDown_, &QAction::triggered, this, &RecentValues::showAll);
    field_.installEventFilter(this);
}

void RecentValues::setValues(const QStringList& values)
{
    model_->setStringList(values);
    dropDown_->setVisible(!values.isEmpty());
}

void RecentValues::showAll()
{
    // A disabled field does not open its list either.
    if (model_->rowCount() == 0 || !field_.isEnabled())
        return;
    field_.setFocus(Qt::PopupFocusReason);
    // Clears what was typed as the filter, so that the popup offers all values.
    completer_->setCompletionPrefix(QString());
    completer_->complete();
}

QAbstractItemView* RecentValues::popup() const { return completer_->popup(); }

bool RecentValues::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &field_ && event->type() == QEvent::KeyPress && !popup()->isVisible()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // The keys a combo box's list opens with.
        if ((key->key() == Qt::Key_Down && (modifiers == Qt::NoModifier || modifiers == Qt::AltModifier))
            || (key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier)) {
            showAll();
            // The key counts as handled even when `showAll` had nothing to show, so the field does
            // not see it.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ruvo::widgets
