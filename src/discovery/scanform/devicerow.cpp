/*
 * Ties a list row to the scanner record it shows: the constructor stores the record's address in
 * the first column, and recordOf reads it back.
 */
#include "discovery/scanform/devicerow.h"

namespace ruvo::discovery {

namespace {
constexpr int kRecordRole = Qt::UserRole;
}

DeviceRow::DeviceRow(QTreeWidget* list, const QStringList& texts, const VRKCVarnokDevice& device)
    : QTreeWidgetItem(list, texts)
{
    // Only the address is kept, not a copy: the row must be gone before its record is freed.
    setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(&device)));
    for (int c = 0; c < texts.size(); ++c)
        setData(c, Qt::AccessibleTextRole, accessibleText(texts[c]));
}

QString DeviceRow::accessibleText(const QString& shown)
{
    // Without a zero byte indexOf gives -1, and left(-1) returns the whole text.
    return shown.left(shown.indexOf(QChar(0))).trimmed();
}

bool DeviceRow::operator<(const QTreeWidgetItem& other) const
{
    return compareText(text(0), other.text(0)) < 0;
}

int DeviceRow::compareText(const QString& first, const QString& second)
{
    const int c = QString::compare(first, second, Qt::CaseSensitive);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

const VRKCVarnokDevice* DeviceRow::recordOf(const QTreeWidgetItem* row)
{
    if (!row)
        return nullptr;
    // A plain row has nothing stored under this role, so the value reads as 0 and becomes a null
    // pointer.
    return reinterpret_cast<const VRKCVarnokDevice*>(row->data(0, kRecordRole).value<quintptr>());
}

} // namespace ruvo::discovery
