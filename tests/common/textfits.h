#pragma once
// Whether a control on show has the room its text needs at its present size:
// the window tests' check that a larger desktop font cuts no caption, label or
// field ("UART baud rat", "92 . l68").
#include "formchecks.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>

namespace ruvo::testing {

// The width of a field's text area: inside its frame, its text margins and the
// two pixels QLineEdit keeps on each side.
inline int textRoomOf(const QLineEdit& field)
{
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.rect = field.rect();
    option.lineWidth = field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
    const QRect contents = field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field);
    const QMargins margins = field.textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * 2;
}

// Whether `field` shows all of `text` (its own text when none is given).
inline bool showsWholeText(const QLineEdit& field, const QString& text = {})
{
    return textRoomOf(field) >= field.fontMetrics().horizontalAdvance(text.isEmpty() ? field.text() : text);
}

// Whether a caption control (label, button, check box, combo box, group, tab
// bar) has the room its caption needs; one without a caption always has.
inline bool captionFits(const QWidget& w)
{
    const QFontMetrics& fm = w.fontMetrics();
    if (const auto* label = qobject_cast<const QLabel*>(&w)) {
        if (label->text().isEmpty())
            return true;
        if (label->wordWrap())
            return label->height() >= label->heightForWidth(label->width());
        return label->width() >= label->minimumSizeHint().width() && label->height() >= fm.height();
    }
    // A push button needs its caption and a margin, or what its style asks, if less.
    if (const auto* push = qobject_cast<const QPushButton*>(&w))
        return push->text().isEmpty()
            || push->width()
            >= std::min(push->sizeHint().width(), fm.horizontalAdvance(withoutMnemonic(push->text())) + 12);
    if (const auto* button = qobject_cast<const QAbstractButton*>(&w))
        return button->text().isEmpty()
            || (button->width() >= button->sizeHint().width() && button->height() >= fm.height());
    if (const auto* combo = qobject_cast<const QComboBox*>(&w)) {
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
        return combo->width() >= widest + 20; // the text and the arrow
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(&w))
        return group->width() >= fm.horizontalAdvance(withoutMnemonic(group->title())) + 8;
    if (const auto* tabs = qobject_cast<const QTabBar*>(&w)) {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabRect(i).width() < fm.horizontalAdvance(withoutMnemonic(tabs->tabText(i))))
                return false;
        return true;
    }
    return true;
}

// "objectName: text" of every control on show below `root` whose caption or
// field text does not fit.
inline QStringList cutTexts(QWidget& root)
{
    QStringList out;
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        if (const auto* field = qobject_cast<const QLineEdit*>(w)) {
            if (!showsWholeText(*field))
                out << w->objectName() + QStringLiteral(": ") + field->text();
        } else if (!captionFits(*w)) {
            out << w->objectName() + QStringLiteral(": cut");
        }
    }
    return out;
}

} // namespace ruvo::testing
