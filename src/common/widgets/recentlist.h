#pragma once
// The recent entries of a one-line field (the last addresses used), offered in
// a drop-down as a combo box offers its list: the arrow at the field's end,
// Alt+Down, Down or F4 open it with every entry, newest first, and typing
// offers those that begin with what was typed. A pick becomes the field's
// text; the field itself stays free text, its value what it shows.
#include <QObject>
#include <QStringList>

class QAbstractItemView;
class QAction;
class QCompleter;
class QLineEdit;
class QStringListModel;

namespace ruvo::widgets {

class RecentList : public QObject {
    Q_OBJECT
public:
    // `name` names the drop-down's arrow for a screen reader ("Recent addresses").
    RecentList(QLineEdit* field, const QString& name);

    void setEntries(const QStringList& entries);
    QStringList entries() const;
    // Opens the drop-down with every entry (nothing happens without entries).
    void showAll();
    QAbstractItemView* popup() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* field_;
    QStringListModel* model_;
    QCompleter* completer_;
    QAction* arrow_;
};

} // namespace ruvo::widgets
