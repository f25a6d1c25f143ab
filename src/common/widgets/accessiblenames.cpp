/*
 * Replaces the accessibility interface of combo boxes through a factory registered with
 * QAccessible. When an interface is wanted, Qt calls the factory with a class name; it answers for
 * QComboBox and returns null otherwise, so that the search goes on. NamedComboBox leaves the name
 * to QAccessibleWidget and overrides what is particular to a combo box: value, open state,
 * children and actions.
 */
#include "common/widgets/accessiblenames.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

#include <vector>

namespace ruvo::widgets {

namespace {

// The box's name is its accessible name, or its label's text; its value is
// the entry it shows. Its children are the list of entries and, in an
// editable box, its line edit, as in the toolkit's own interface.
class NamedComboBox : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // Only the value is answered here. A request for the name goes on to the base class, which
        // keeps the shown entry out of it.
        if (t == QAccessible::Value)
            return box()->isEditable() && box()->lineEdit() ? box()->lineEdit()->text() : box()->currentText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view() && box()->view()->isVisible();
        s.editable = box()->isEditable();
        return s;
    }

    int childCount() const override { return static_cast<int>(children().size()); }

    QAccessibleInterface* child(int index) const override
    {
        // The list comes first and an editable box's line edit after it; an index outside these
        // gives null.
        const std::vector<QWidget*> parts = children();
        return index >= 0 && index < static_cast<int>(parts.size())
            ? QAccessible::queryAccessibleInterface(parts[static_cast<std::size_t>(index)])
            : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The inverse of child(), so both must take their order from children(). The widgets
        // behind the interfaces are compared, and an unknown one gives -1.
        const std::vector<QWidget*> parts = children();
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (child && child->object() == parts[i])
                return static_cast<int>(i);
        return -1;
    }

    QStringList actionNames() const override
    {
        // A name added here needs its case in doAction, which hands the names it does not know to
        // the base class.
        return QStringList { showMenuAction(), pressAction() } + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    // The cast holds because the factory builds this interface only after qobject_cast has found a
    // QComboBox.
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    std::vector<QWidget*> children() const
    {
        std::vector<QWidget*> parts;
        if (box()->view())
            parts.push_back(box()->view());
        if (box()->isEditable() && box()->lineEdit())
            parts.push_back(box()->lineEdit());
        return parts;
    }
};

QAccessibleInterface* namedComboBoxFactory(const QString& className, QObject* object)
{
    // Qt tries the object's own class name and then those of its base classes, so a subclass
    // without an interface of its own arrives here too.
    if (className != QLatin1String("QComboBox") || !object || !object->isWidgetType())
        return nullptr;
    auto* box = qobject_cast<QComboBox*>(object);
    return box ? new NamedComboBox(box) : nullptr;
}

} // namespace

void installComboBoxNames()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(namedComboBoxFactory);
}

} // namespace ruvo::widgets
