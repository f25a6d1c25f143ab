#pragma once
// What the two device lists (the module scan and the I2C scan) share: column
// headers that do not sort, a name for the headers a screen reader can read,
// and the pick of a row by a click (a double click picks once) or by Enter on
// the selected row.
#include <QString>

#include <functional>
#include <vector>

class QTreeWidget;

namespace ruvo::discovery {

void setUpDeviceList(QTreeWidget& list, std::function<void()> pick);

// A column width of at least `atLeast` that shows `text` whole in the list's font.
int fittingColumnWidth(const QTreeWidget& list, const QString& text, int atLeast);

// Sets the widths of the columns but the last; the last takes what is left of
// the list's width (at least `lastAtLeast`), so no scroll bar shows without need.
void setColumnWidths(QTreeWidget& list, const std::vector<int>& widths, int lastAtLeast);

} // namespace ruvo::discovery
