/*
 * Picks the data folder under HOME, creating it if needed, or the program's folder without HOME.
 */
#include "common/datafolder.h"

#include <QDir>

namespace ruvo {

QString dataFolder(const QString& programDir)
{
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return programDir;
    const QString folder = home + QStringLiteral("/Varnok_Data");
    QDir().mkpath(folder);
    return folder;
}

} // namespace ruvo
