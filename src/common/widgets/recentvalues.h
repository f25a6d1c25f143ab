#pragma once
// The recent values of a line edit (module addresses, say), newest first:
// offered as the person types, and all at once from the drop-down button at
// the field's end or with Down, Alt+Down or F4. A value picked from the list is put
// in the field and announced with `picked`. The field stays a plain line edit,
// so a screen reader keeps reading its own name and not its value.
#include <QObject>
#include <QStringList>
#include <QStringListModel>

class QAction;
class QAbstractItemView;
class QCompleter;
class QLineEdit;

namespace ruvo::widgets {

class RecentValues : public QObject {
    Q_OBJECT
public:
    // `listName` names the list and its button for a screen reader ("Recent addresses").
    RecentValues(QLineEdit& field, const QString& listName);

    void setValues(const QStringList& values);
    QStringList values() const { return model_->stringList(); }
    // Shows the whole list under the field; nothing when it is empty.
    void showAll();
    QAbstractItemView* popup() const;

signals:
    void picked(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit& field_;
    QStringListModel* model_;
    QCompleter* completer_;
    QAction* dropDown_;
};

} // namespace ruvo::widgets
