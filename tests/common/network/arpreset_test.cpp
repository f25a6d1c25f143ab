/*
 * Checks how an address text becomes a started `ip` command or a refusal with a reason. The tests
 * expect a fixed order: text that is no IPv4 address ends the call first, then a missing right,
 * then a failed launch. Three tests swap in a fake launcher and permission check, so no real
 * command runs there. The other two call the capability parser and the default launcher directly,
 * the latter with a real program and a temporary directory.
 */
#include "common/network/arpreset.h"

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

// Records the launches; the process counts as allowed to change the neighbour table.
class RecordingLauncher {
public:
    explicit RecordingLauncher(bool permitted = true)
    {
        // The lambda holds a pointer to this object and reads `started` at launch time, so a test
        // can still change it after construction. A copied recorder would leave the hook writing
        // to the original.
        ruvo::setProcessLauncher([this](const QString& program, const QStringList& arguments) {
            launches.push_back({ program, arguments });
            return started;
        });
        ruvo::setNeighbourPermissionCheck([permitted] { return permitted; });
    }
    ~RecordingLauncher()
    {
        // Empty functions replace the hooks before the members die; a launcher left in place would
        // write into a destroyed vector.
        ruvo::setProcessLauncher({});
        ruvo::setNeighbourPermissionCheck({});
    }
    RecordingLauncher(const RecordingLauncher&) = delete;
    RecordingLauncher& operator=(const RecordingLauncher&) = delete;

    std::vector<Launch> launches;
    bool started = true;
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
        // A fresh recorder for each case keeps earlier launches out of the count below.
        RecordingLauncher launcher;
        const ruvo::NeighbourResetResult result = ruvo::resetArpEntry(QString::fromUtf8(c.input));
        if (!c.address) {
            EXPECT_TRUE(launcher.launches.empty());
            EXPECT_EQ(result.outcome, ruvo::NeighbourReset::NotAnAddress);
            EXPECT_TRUE(result.reason.isEmpty());
            continue;
        }
        EXPECT_EQ(result.outcome, ruvo::NeighbourReset::Started);
        // ASSERT rather than EXPECT: with no launch recorded, the index below would read past the
        // end.
        ASSERT_EQ(launcher.launches.size(), 1u);
        const Launch& launch = launcher.launches[0];
        EXPECT_TRUE(QDir::isAbsolutePath(launch.program)) << launch.program.toStdString();
        EXPECT_EQ(QFileInfo(launch.program).fileName(), QStringLiteral("ip"));
        EXPECT_EQ(launch.arguments,
            (QStringList { QStringLiteral("-4"), QStringLiteral("neigh"), QStringLiteral("flush"),
                QStringLiteral("to"), QString::fromUtf8(c.address) }));
    }
}

TEST(ResetArpEntry, WithoutTheRightNothingIsStartedAndTheReasonSaysWhy)
{
    RecordingLauncher launcher(false);
    const ruvo::NeighbourResetResult result = ruvo::resetArpEntry(QStringLiteral("010.001.0.1"));
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_EQ(result.outcome, ruvo::NeighbourReset::NotPermitted);
    EXPECT_TRUE(result.reason.contains(QStringLiteral("10.1.0.1"))) << result.reason.toStdString();
    EXPECT_TRUE(result.reason.contains(QStringLiteral("CAP_NET_ADMIN"))) << result.reason.toStdString();
    // An address that is none stays a quiet no-op, right or not.
    EXPECT_EQ(ruvo::resetArpEntry(QStringLiteral("0")).outcome, ruvo::NeighbourReset::NotAnAddress);
}

TEST(ResetArpEntry, AToolThatCannotBeStartedIsNamed)
{
    RecordingLauncher launcher;
    launcher.started = false;
    const ruvo::NeighbourResetResult result = ruvo::resetArpEntry(QStringLiteral("192.168.16.100"));
    EXPECT_EQ(result.outcome, ruvo::NeighbourReset::NotStarted);
    EXPECT_TRUE(result.reason.contains(ruvo::neighbourToolPath())) << result.reason.toStdString();
}

TEST(ResetArpEntry, TheRightIsReadFromTheEffectiveCapabilities)
{
    const struct {
        const char* status;
        bool admin; // CAP_NET_ADMIN is bit 12
    } cases[] = {
        {"Name:\tx\nCapInh:\t0000000000000000\nCapPrm:\t000001ffffffffff\nCapEff:\t000001ffffffffff\n", true},
        {"CapPrm:\t0000000000001000\nCapEff:\t0000000000000000\n", false}, // permitted but not effective
        {"CapEff:\t0000000000001000\n", true},
        {"CapEff:\t0000000000002000\n", false}, // CAP_NET_RAW alone
        {"CapEff:\tzz\n", false},
        {"Name:\tx\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Bit 12 is hexadecimal 1000; 2000 is bit 13 and must not count. An unreadable value or a
        // missing CapEff line has to give false as well.
        EXPECT_EQ(ruvo::statusHasCapability(QString::fromLatin1(c.status), 12), c.admin);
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
    // Comparing the whole list also catches extra files that a split argument would have created.
    // The wait above gives up after 500 rounds of 10 ms, about 5 s, and this check then fails.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("a b; echo 'c' > $(d)") });
}

} // namespace
