// Test helper: a second writer of the log files.
//   logwriter write LOCKFILE FOLDER APP COUNT TAG   wait until standard input ends, then append COUNT
//                                                   error entries; exit 0 when all succeeded
//   logwriter hold LOCKFILE MILLISECONDS            take the log lock, print "held", keep it that long
//   logwriter trouble LOCKFILE FOLDER default|held  append three entries; "held": as a window program,
//                                                   hold a log trouble, then print what a notice set
//                                                   after the second entry is told
#include "common/logging/logfile.h"
#include "common/logging/loglock.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int writeEntries(int argc, char** argv)
{
    if (argc != 7)
        return 2;
    ruvo::setLogLockPath(QString::fromUtf8(argv[2]));
    ruvo::setLogFolder(QString::fromUtf8(argv[3]));
    ruvo::setApplicationName(QString::fromUtf8(argv[4]));
    ruvo::setErrorFileOnly(true);
    const int count = std::atoi(argv[5]);
    const QString tag = QString::fromUtf8(argv[6]);
    // A long body, so that an entry cut by another writer's bytes would show.
    const QString body = QString(400, QLatin1Char('x'));
    // Starting together makes the writers meet on the very first entry, the one
    // that creates the file and its header.
    while (std::fgetc(stdin) != EOF) {
    }
    bool allWritten = true;
    for (int i = 0; i < count; ++i) {
        const QString entry = QStringLiteral("<%1 %2 %3 %1 %2>\r\n\r\n").arg(tag).arg(i).arg(body);
        allWritten = ruvo::writeLogFile(entry, true) && allWritten;
    }
    return allWritten ? 0 : 1;
}

int holdLock(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    ruvo::setLogLockPath(QString::fromUtf8(argv[2]));
    if (!ruvo::openLogLock() || ruvo::acquireLogLock(ruvo::kLogLockWait) != ruvo::LockOutcome::Obtained)
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
    return ruvo::releaseLogLock() ? 0 : 1;
}

int writeWithTrouble(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    ruvo::setLogLockPath(QString::fromUtf8(argv[2]));
    ruvo::setLogFolder(QString::fromUtf8(argv[3]));
    ruvo::setApplicationName(QStringLiteral("Test App"));
    ruvo::setErrorFileOnly(true);
    const bool held = std::strcmp(argv[4], "held") == 0;
    if (held)
        ruvo::holdLogTrouble();
    for (int i = 0; i < 3; ++i) {
        if (held && i == 2)
            ruvo::setLogTroubleNotice([](const QString& text) { std::printf("told: %s\n", qPrintable(text)); });
        ruvo::writeLogFile(QStringLiteral("entry\r\n\r\n"), true);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "write") == 0)
        return writeEntries(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "hold") == 0)
        return holdLock(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "trouble") == 0)
        return writeWithTrouble(argc, argv);
    std::fprintf(stderr, "usage: logwriter write LOCK FOLDER APP COUNT TAG | hold LOCK MS\n");
    return 2;
}
