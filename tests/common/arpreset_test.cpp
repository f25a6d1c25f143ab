#include "common/arpreset.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace {

struct Launch {
    QString program;
    QStringList arguments;
};

class RecordingLauncher {
public:
    RecordingLauncher()
    {
        ruvo::setProcessLauncher([this](const QString& program, const QStringList& arguments) {
            launches.push_back({ program, arguments });
            return true;
        });
    }
    ~RecordingLauncher() { ruvo::setProcessLauncher({}); }
    RecordingLauncher(const RecordingLauncher&) = delete;
    RecordingLauncher& operator=(const RecordingLauncher&) = delete;

    std::vector<Launch> launches;
};

struct ArpCase {
    const char* input;
    const char* address; // nullptr: nothing may be started
};

TEST(ResetArpEntry, StartsTheNeighbourDeletionOnlyForAPlainAddress)
{
    const ArpCase cases[] = {
        { "192.168.16.100", "192.168.16.100" },
        { "0.0.0.0", "0.0.0.0" },
        // Leading zeros would be read as octal by the tool; it gets the decimal form.
        { "010.001.0.1", "10.1.0.1" },
        { "0", nullptr }, // Reflasher's "no module chosen"
        { "", nullptr },
        { "10.0.0.1 extra", nullptr },
        { "10.0.0.1;reboot", nullptr },
        { "-h", nullptr },
        { "192.168.16.256", nullptr },
        { "192.168.16", nullptr },
    };
    for (const ArpCase& c : cases) {
        SCOPED_TRACE(c.input);
        RecordingLauncher launcher;
        ruvo::resetArpEntry(QString::fromUtf8(c.input));
        if (!c.address) {
            EXPECT_TRUE(launcher.launches.empty());
            continue;
        }
        ASSERT_EQ(launcher.launches.size(), 1u);
        const Launch& launch = launcher.launches[0];
        EXPECT_TRUE(QDir::isAbsolutePath(launch.program)) << launch.program.toStdString();
        EXPECT_EQ(QFileInfo(launch.program).fileName(), QStringLiteral("ip"));
        EXPECT_EQ(launch.arguments,
            (QStringList { QStringLiteral("-4"), QStringLiteral("neigh"), QStringLiteral("flush"),
                QStringLiteral("to"), QString::fromUtf8(c.address) }));
    }
}

TEST(ResetArpEntry, DefaultLauncherPassesArgumentsWithoutAShell)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A shell would split this name and run a second command; the program must get it whole.
    const QString name = dir.path() + QStringLiteral("/a b; echo 'c' > $(d)");
    ASSERT_TRUE(ruvo::startDetachedQuietly(QStringLiteral("/usr/bin/touch"), { name }));

    // The start does not wait; give the detached process time to finish.
    for (int i = 0; i < 500 && !QFileInfo::exists(name); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("a b; echo 'c' > $(d)") });
}

} // namespace
