#pragma once
// The time head that opens every error entry: the local date and time in the
// user's regional formats, the milliseconds, and where the report comes from.
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace ruvo {

// Short date, a space, long time (without the time zone, which the milliseconds
// follow); the date alone when the reading is exactly midnight.
QString reportDateTimeText(const QDateTime& when, const QLocale& locale);

// date-time + ":" + three-digit milliseconds + " file line function\r\n".
QString reportTimeHead(const QDateTime& when, const QLocale& locale, const QString& sourceFile, int line,
    const QString& functionName);

// A time format with its time-zone fields (and the space that joined them) removed.
QString timeFormatWithoutZone(const QString& format);

} // namespace ruvo
