#include "reflasher/app/statetext.h"

#include <QRegularExpression>

namespace ruvo::reflasher {

QStringList stateLinesOf(const QString& message)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines;
    for (QString line : message.split(lineBreak)) {
        // A module's status text may carry zero bytes after its word.
        line.remove(QChar(0));
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

QString oneStateLine(const QString& message) { return stateLinesOf(message).join(QLatin1Char(' ')); }

} // namespace ruvo::reflasher
