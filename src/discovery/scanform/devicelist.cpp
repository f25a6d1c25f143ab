#include "discovery/scanform/devicelist.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>

#include <algorithm>

namespace ruvo::discovery {

namespace {

// Enter on the list picks its row, and goes no further: the dialog's default
// button would otherwise scan again or close.
class EnterPicks : public QObject {
public:
    EnterPicks(QObject* parent, std::function<void()> pick)
        : QObject(parent)
        , pick_(std::move(pick))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                pick_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> pick_;
};

} // namespace

void setUpDeviceList(QTreeWidget& list, std::function<void()> pick)
{
    list.header()->setSectionsClickable(false);
    list.header()->setAccessibleName(QStringLiteral("Columns of the list"));
    // itemClicked fires only on a row: a click on the empty space below does
    // nothing. A double click picks once, with its first click.
    QObject::connect(&list, &QTreeWidget::itemClicked, &list, [pick] { pick(); });
    list.installEventFilter(new EnterPicks(&list, std::move(pick)));
}

int fittingColumnWidth(const QTreeWidget& list, const QString& text, int atLeast)
{
    // Room for the cell's margins on both sides.
    constexpr int kCellPadding = 16;
    return std::max(atLeast, list.fontMetrics().horizontalAdvance(text) + kCellPadding);
}

void setColumnWidths(QTreeWidget& list, const std::vector<int>& widths, int lastAtLeast)
{
    int used = 0;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        list.setColumnWidth(static_cast<int>(c), widths[c]);
        used += widths[c];
    }
    list.setColumnWidth(static_cast<int>(widths.size()), std::max(lastAtLeast, list.width() - 2 * list.frameWidth() - used));
}

} // namespace ruvo::discovery
