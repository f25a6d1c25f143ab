#pragma once
// A row of a device list (the module scan and the I2C scan): it carries the
// device record it shows and sorts by its first column in the lists' order.
// A screen reader reads each cell without the blanks a device pads its texts
// with (a name is always 16 characters); the cells show them as they are.
#include "discovery/scanner.h"

#include <QTreeWidgetItem>

namespace ruvo::discovery {

class DeviceRow : public QTreeWidgetItem {
public:
    DeviceRow(QTreeWidget* list, const QStringList& texts, const VRKCVarnokDevice& device);

    bool operator<(const QTreeWidgetItem& other) const override;

    // 1, -1 or 0 by plain character comparison.
    static int compareText(const QString& first, const QString& second);
    // The record a row shows; nothing for a row that is not a DeviceRow ("Processing...").
    static const VRKCVarnokDevice* recordOf(const QTreeWidgetItem* row);
    // What a screen reader reads for a cell's text: up to a zero byte, without blanks at either end.
    static QString accessibleText(const QString& shown);
};

} // namespace ruvo::discovery
