/*
 * Composes the head line of a report from a reading and a locale. reportTimeHead builds on
 * reportDateTimeText, which strips the zone from the locale's long time format first.
 */
#include "common/logging/timehead.h"

namespace ruvo {

QString timeFormatWithoutZone(const QString& format)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            // A t inside quotes is literal text and stays. A doubled quote flips the flag twice
            // and so changes nothing.
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted || c != QLatin1Char('t')) {
            out += c;
            continue;
        }
        // Takes a run of t as one field: "HH:mm:ss tttt" loses the run and the space before it,
        // "tttt HH:mm:ss" the run and the space after it. Both give "HH:mm:ss".
        while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
            ++i;
        // Drop the separator that joined the zone to the rest.
        if (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        else if (i + 1 < format.size() && format.at(i + 1).isSpace())
            ++i;
    }
    return out.trimmed();
}

QString reportDateTimeText(const QDateTime& when, const QLocale& locale)
{
    const QString date = locale.toString(when.date(), QLocale::ShortFormat);
    if (when.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ')
        + locale.toString(when.time(), timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)));
}

QString reportTimeHead(const QDateTime& when, const QLocale& locale, const QString& sourceFile, int line,
    const QString& functionName)
{
    // 7 ms is written as ":007".
    return reportDateTimeText(when, locale) + QLatin1Char(':')
        + QStringLiteral("%1").arg(when.time().msec(), 3, 10, QLatin1Char('0')) + QLatin1Char(' ') + sourceFile
        + QLatin1Char(' ') + QString::number(line) + QLatin1Char(' ') + functionName + QStringLiteral("\r\n");
}

} // namespace ruvo
