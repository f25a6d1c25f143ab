/*
 * Chooses the folder for the log files and checks whether it can be used. Creating it may fail
 * silently in dataFolder; dataFolderProblem finds that out from the folder's state.
 */
#include "common/logging/datafolder.h"

#include <QDir>
#include <QFileInfo>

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

QString dataFolderProblem(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir() && info.isWritable())
        return {};
    // Existence is asked first, because isDir is also false for a missing path.
    const QString why = !info.exists() ? QStringLiteral("it does not exist and cannot be made")
        : !info.isDir()                 ? QStringLiteral("it is not a folder")
                                        : QStringLiteral("this user may not write there");
    return QStringLiteral("the log folder %1 cannot be used (%2): errors are written to no log file.")
        .arg(folder, why);
}

} // namespace ruvo
