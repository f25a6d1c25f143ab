#pragma once
// Checks the window tests make of a form as a person meets it: every button,
// group and menu can be reached from the keyboard by its mnemonic, no two
// controls on show answer the same letter, no field stays a light box under a
// dark palette (darkpalette.h), and a screen reader can name every control.
#include "darkpalette.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QGroupBox>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace ruvo::testing {

// The caption as shown: "&Scan..." reads "Scan...", "A && B" reads "A & B".
inline QString withoutMnemonic(const QString& caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        out += caption[i];
    }
    return out;
}

// The letter after a single "&", upper case; empty when there is none.
inline QString mnemonicOf(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] != QLatin1Char('&'))
            return caption[i + 1].toUpper();
        ++i;
    }
    return {};
}

namespace detail {

struct Caption {
    QString name;
    QString text;
    bool shown;
};

inline QList<Caption> captionsBelow(const QWidget& root)
{
    QList<Caption> out;
    for (const QAbstractButton* b : root.findChildren<QAbstractButton*>())
        if (!b->text().isEmpty())
            out.append({ b->objectName(), b->text(), b->isVisible() });
    for (const QGroupBox* g : root.findChildren<QGroupBox*>())
        if (!g->title().isEmpty())
            out.append({ g->objectName(), g->title(), g->isVisible() });
    for (const QMenuBar* bar : root.findChildren<QMenuBar*>())
        for (const QAction* a : bar->actions())
            if (!a->isSeparator())
                out.append({ a->objectName(), a->text(), bar->isVisible() && a->isVisible() });
    return out;
}

} // namespace detail

// "name: caption" of every button, group and menu below `root` (menu entries
// included) whose caption has no mnemonic.
inline QStringList withoutMnemonics(const QWidget& root)
{
    QStringList out;
    for (const auto& c : detail::captionsBelow(root))
        if (mnemonicOf(c.text).isEmpty())
            out << c.name + QStringLiteral(": ") + c.text;
    for (const QMenu* menu : root.findChildren<QMenu*>())
        for (const QAction* a : menu->actions())
            if (!a->isSeparator() && mnemonicOf(a->text()).isEmpty())
                out << a->objectName() + QStringLiteral(": ") + a->text();
    return out;
}

// Letters that two controls on show with different captions answer to (the
// same caption, blanks aside, may share its letter: the key then steps between
// them), and letters two entries of one menu share.
inline QStringList clashingMnemonics(const QWidget& root)
{
    QStringList out;
    QMap<QString, QSet<QString>> shown;
    for (const auto& c : detail::captionsBelow(root))
        if (c.shown && !mnemonicOf(c.text).isEmpty())
            shown[mnemonicOf(c.text)].insert(withoutMnemonic(c.text).trimmed());
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        if (it.value().size() > 1)
            out << it.key() + QStringLiteral(": ") + QStringList(it.value().begin(), it.value().end()).join(" | ");
    for (const QMenu* menu : root.findChildren<QMenu*>()) {
        QMap<QString, QString> inMenu;
        for (const QAction* a : menu->actions()) {
            const QString letter = mnemonicOf(a->text());
            if (letter.isEmpty())
                continue;
            if (inMenu.contains(letter))
                out << letter + QStringLiteral(": ") + inMenu[letter] + QStringLiteral(" | ") + a->text();
            inMenu[letter] = a->text();
        }
    }
    return out;
}

// Names of the fields and lists on show below `root` that a dark palette
// leaves light (a fixed colour of their own): their picture is sampled just
// inside both ends, halfway down, where a light text does not reach both.
inline QStringList lightBoxes(QWidget& root, const QList<const char*>& classes)
{
    QStringList out;
    for (QWidget* w : root.findChildren<QWidget*>()) {
        bool listed = false;
        for (const char* c : classes)
            listed = listed || w->inherits(c);
        if (!listed || !w->isVisible() || w->width() < 12 || w->height() < 8)
            continue;
        const QImage picture = w->grab().toImage();
        const QColor left = picture.pixelColor(3, picture.height() / 2);
        const QColor right = picture.pixelColor(picture.width() - 4, picture.height() / 2);
        if (std::min(left.lightness(), right.lightness()) > 128)
            out << w->objectName() + QStringLiteral(" ") + right.name();
    }
    return out;
}

// The name a screen reader reads for `w`: its accessible name, or what the
// toolkit derives from its caption or its label's buddy.
inline QString accessibleNameOf(QWidget* w)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

// Whether a person edits or clicks `w` (labels and groups are read, not used).
inline bool isEditableOrClickable(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)
        || qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSlider*>(w)
        || qobject_cast<const QTabBar*>(w);
}

// "objectName: problem" for every control below `root` that a person edits or
// clicks and whose accessible name is empty, padded with spaces, the entry it
// shows (a combo box read as "115200"), or the same as another's. Parts of
// composite controls (a combo box's edit, a spin box's line edit, a scroll bar)
// are left out: the control itself carries the name.
inline QStringList accessibleNameProblems(QWidget& root)
{
    QStringList out;
    QMap<QString, QStringList> byName;
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (!isEditableOrClickable(w) || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QWidget* parent = w->parentWidget();
        if (parent && (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent)
                          || parent->objectName().startsWith(QLatin1String("qt_"))))
            continue;
        const QString name = accessibleNameOf(w);
        if (name.trimmed().isEmpty())
            out << w->objectName() + QStringLiteral(": no name");
        else if (name != name.trimmed())
            out << w->objectName() + QStringLiteral(": padded \"") + name + QStringLiteral("\"");
        else if (auto* box = qobject_cast<const QComboBox*>(w); box && name == box->currentText())
            out << w->objectName() + QStringLiteral(": named after its entry \"") + name + QStringLiteral("\"");
        else
            byName[name] << w->objectName();
    }
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        if (it.value().size() > 1)
            out << it.value().join(QStringLiteral(", ")) + QStringLiteral(": all named \"") + it.key() + QStringLiteral("\"");
    return out;
}

} // namespace ruvo::testing
