// One run per module: the module locks between processes (a holder that lets
// go, one that is killed), across network namespaces, and against files that
// another user or a trick put where a lock file goes.
#include "common/runcontrol/modulelock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ruvo;
namespace fs = std::filesystem;

namespace {

// The key most tests contend for; the tests pass the same address as the text that refusals show.
const std::string kKey = moduleAddressKey({192, 168, 16, 100});

// A file that cannot be opened gives an empty text, so a missing lock file fails a comparison with
// its expected content.
std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A process that takes `key` (in a network namespace of its own when asked),
// says so through a pipe and holds it until told to end or killed.
class Holder {
public:
    // Forks a child joined by two pipes: `ready` carries its one-byte verdict to the test, `end`
    // tells it to finish when the test closes its side. The constructor returns only once the
    // verdict is read, so a test can check taken() and contend for the key without sleeping.
    Holder(const std::string& folder, const std::string& key, bool ownNetwork = false)
    {
        int ready[2];
        int end[2];
        if (::pipe(ready) != 0 || ::pipe(end) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(end[1]);
            // The child leaves through _exit on every path, so it never returns into the test
            // framework it copied from its parent.
            char verdict = 'n';
            // The namespace is entered before the key is taken, and in the child alone, so the
            // test process stays in its own. If unshare fails the verdict is 'n'.
            if (!ownNetwork || ::unshare(CLONE_NEWNET) == 0) {
                ModuleLocks locks("ruvo-fleet", folder);
                verdict = locks.take(key, "192.168.16.100").taken ? 'y' : 'n';
                if (::write(ready[1], &verdict, 1) != 1)
                    ::_exit(3);
                char c;
                // Nobody writes to this pipe: read blocks until the test closes the last write end
                // and then returns 0. After that `locks` is destroyed at the end of the block,
                // before _exit, which is the ordinary way to let go.
                if (::read(end[0], &c, 1) < 0)
                    ::_exit(3);
            } else if (::write(ready[1], &verdict, 1) != 1) {
                ::_exit(3);
            }
            ::_exit(verdict == 'y' ? 0 : 2);
        }
        ::close(ready[1]);
        ::close(end[0]);
        // This write end is what keeps the child waiting; closing it is the request to end.
        end_ = end[1];
        char verdict = 'n';
        // The parent has closed its own write end of `ready`, so a child that dies before
        // answering gives end of file, and taken_ becomes false instead of the test hanging.
        taken_ = ::read(ready[0], &verdict, 1) == 1 && verdict == 'y';
        ::close(ready[0]);
    }
    // Cleans up also when an assertion left the test early. The check on pid_ matters: it is -1
    // after end(), kill() or a failed fork, and kill(-1, ...) would signal every process this one
    // may signal.
    ~Holder()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (end_ >= 0)
            ::close(end_);
    }
    bool taken() const { return taken_; }
    pid_t pid() const { return pid_; }
    // Lets go the ordinary way: the process ends.
    void end()
    {
        ::close(std::exchange(end_, -1));
        ::waitpid(std::exchange(pid_, -1), nullptr, 0);
    }
    // SIGKILL gives the child no chance to run the destructor of its ModuleLocks, so only the
    // kernel can free the key. Waiting for the child makes sure that it is gone before the test
    // goes on.
    void kill()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(std::exchange(pid_, -1), nullptr, 0);
    }

private:
    pid_t pid_ = -1;
    int end_ = -1;
    bool taken_ = false;
};

class ModuleLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The PID in the name keeps test processes that run side by side out of each other's
        // folder.
        folder_ = fs::temp_directory_path() / ("ruvo-locks-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        // Set separately because the umask limits the mode that create_directories gives. The
        // result is a folder as /tmp usually is: writable by everyone, with the sticky bit.
        fs::permissions(folder_, fs::perms::all | fs::perms::sticky_bit);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string folder() const { return folder_.string(); }

    fs::path folder_;
};

TEST_F(ModuleLockTest, ASecondRunIsRefusedAtOnceNamingTheHolder)
{
    Holder first(folder(), kKey);
    ASSERT_TRUE(first.taken());
    ModuleLocks second("ruvo-config", folder());
    const LockAttempt refused = second.take(kKey, "192.168.16.100");
    EXPECT_FALSE(refused.taken);
    // The refusal names the child's PID, not the PID of this process, which is the one asking.
    EXPECT_EQ(refused.refusal,
        "in use by ruvo-fleet (PID " + std::to_string(first.pid()) + ") on this computer: one run per module at a time");
    // Every user may read who holds it.
    const std::string path = second.pathOf(kKey);
    EXPECT_EQ(fileText(path), "ruvo-fleet " + std::to_string(first.pid()) + "\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_read, fs::perms::others_read);

    first.end();
    EXPECT_TRUE(second.take(kKey, "192.168.16.100").taken);
    EXPECT_EQ(fileText(path), "ruvo-config " + std::to_string(::getpid()) + "\n");
    // Taking a key held already is no conflict with oneself.
    EXPECT_TRUE(second.take(kKey, "192.168.16.100").taken);
    // This process made the file at `path` itself; files it did not make have to stay, as a later
    // test checks.
    second.releaseAll();
    EXPECT_FALSE(fs::exists(path)) << "a run's own lock file goes with its lock";
}

TEST_F(ModuleLockTest, AKilledHolderLetsGo)
{
    Holder holder(folder(), kKey);
    ASSERT_TRUE(holder.taken());
    ModuleLocks next("reflasher", folder());
    // Shows that the lock was really held, so that the success after the kill means something. The
    // same object may try again after a refusal.
    ASSERT_FALSE(next.take(kKey, "192.168.16.100").taken);
    holder.kill();
    EXPECT_TRUE(next.take(kKey, "192.168.16.100").taken);
}

TEST_F(ModuleLockTest, AnyKeyHeldRefusesTheModule)
{
    // A run that knows the module by its MAC address meets one that knew only the address.
    const std::string mac = moduleMacKey({0x02, 0x52, 0xC0, 0xA8, 0x10, 0x64});
    Holder byMac(folder(), mac);
    ASSERT_TRUE(byMac.taken());
    ModuleLocks run("ruvo-config", folder());
    // The holder took the MAC key alone, so the address key is still free. Only the second key
    // reveals the conflict, and its refusal must not drop the first one.
    EXPECT_TRUE(run.take(kKey, "192.168.16.100").taken);
    EXPECT_FALSE(run.take(mac, "02-52-C0-A8-10-64").taken);
    EXPECT_TRUE(run.holds(kKey));
}

TEST_F(ModuleLockTest, LabsSideBySideDoNotMeet)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a network namespace of its own needs root";
    Holder here(folder(), kKey);
    ASSERT_TRUE(here.taken());
    // Both holders use the same folder and key, so the namespace is all that can tell them apart.
    Holder otherLab(folder(), kKey, true);
    EXPECT_TRUE(otherLab.taken()) << "the same address in another network namespace is another module";
}

TEST_F(ModuleLockTest, KeysNameTheModuleOnce)
{
    // Lower case and colons are brought to one form, so that two spellings of a MAC address meet
    // in the same lock. Five groups or a slash give an empty key; a slash must not get into a key,
    // since pathOf makes a file path of it.
    EXPECT_EQ(moduleMacKey({0x02, 0x52, 0xC0, 0xA8, 0x10, 0x64}), "mac-02-52-C0-A8-10-64");
    EXPECT_EQ(moduleMacKey("02-52-c0-a8-10-64"), "mac-02-52-C0-A8-10-64");
    EXPECT_EQ(moduleMacKey("02:52:C0:A8:10:64"), "mac-02-52-C0-A8-10-64");
    EXPECT_EQ(moduleMacKey("02-52-C0-A8-10"), "");
    EXPECT_EQ(moduleMacKey("02-52-C0/A8-10-64"), "");
    EXPECT_EQ(moduleAddressKey({127, 0, 0, 1}, 20000), "ip-127.0.0.1-port+20000");
    EXPECT_NE(moduleAddressKey({127, 0, 0, 1}, 20000), moduleAddressKey({127, 0, 0, 1}, 30000));
}

TEST_F(ModuleLockTest, NoSymbolicLinkFifoOrOtherFileIsFollowedOrSpoiled)
{
    ModuleLocks locks("ruvo-config", folder());
    const std::string path = locks.pathOf(kKey);
    const fs::path target = folder_ / "precious";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the lock is tried.
    std::ofstream(target) << "keep me";

    fs::create_symlink(target, path);
    const LockAttempt viaLink = locks.take(kKey, "192.168.16.100");
    EXPECT_FALSE(viaLink.taken);
    // rfind with position 0 matches at the start alone; the cause that follows the path is left
    // open.
    EXPECT_EQ(viaLink.refusal.rfind("cannot lock 192.168.16.100: " + path, 0), 0u) << viaLink.refusal;
    fs::remove(path);

    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    const LockAttempt viaFifo = locks.take(kKey, "192.168.16.100"); // returns: never waits for a writer
    EXPECT_FALSE(viaFifo.taken);
    EXPECT_EQ(viaFifo.refusal, "cannot lock 192.168.16.100: " + path + " is not a regular file");
    fs::remove(path);

    // A hard link to a file of ours is locked, but neither written nor removed.
    fs::create_hard_link(target, path);
    EXPECT_TRUE(locks.take(kKey, "192.168.16.100").taken);
    locks.releaseAll();
    EXPECT_EQ(fileText(target.string()), "keep me");
    EXPECT_TRUE(fs::exists(path));
    fs::remove(path);

    // Another user's lock file: locked all the same, left as that user made it.
    if (::geteuid() == 0) {
        // Giving a file to another user needs root, hence the check above.
        std::ofstream(path) << "setbench 1\n";
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        EXPECT_TRUE(locks.take(kKey, "192.168.16.100").taken);
        locks.releaseAll();
        EXPECT_EQ(fileText(path), "setbench 1\n");
    }
    EXPECT_EQ(fileText(target.string()), "keep me");
}

TEST_F(ModuleLockTest, TheSharedFolderMustKeepOtherUsersFromReplacingLocks)
{
    EXPECT_TRUE(soundLockFolder(folder())); // ours, world-writable and sticky
    // Without the sticky bit any user who may write to the folder can also delete or rename
    // another user's lock file there.
    fs::permissions(folder_, fs::perms::all);
    EXPECT_FALSE(soundLockFolder(folder())) << "world-writable without the sticky bit";
    // Mode 0755: nobody but the owner can write, so the sticky bit is not needed.
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
            | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_TRUE(soundLockFolder(folder()));
    EXPECT_FALSE(soundLockFolder((folder_ / "missing").string()));

    // The candidates are judged by the function passed in, so the outcome does not depend on the
    // folders of this computer. When none is accepted the result is empty.
    EXPECT_EQ(chooseLockFolder({"/run/lock", "/var/lock", "/tmp"}, [](const std::string& f) { return f == "/tmp"; }),
        "/tmp");
    EXPECT_EQ(chooseLockFolder({"/run/lock"}, [](const std::string&) { return false; }), "");
}

TEST(ModuleLockHolder, TheKernelsListNamesTheHoldingProcess)
{
    // In the form of /proc/locks: the PID is followed by the device's major and minor number in
    // hex and the inode in decimal. The line with "->" is a process still waiting, so 4343 must
    // not be named. Inode 1782 is the beginning of 17822, which shows that whole numbers are
    // compared.
    const char* locks = "1: POSIX  ADVISORY  WRITE 900 00:1a:555 0 EOF\n"
                        "2: FLOCK  ADVISORY  WRITE 4242 fd:01:17822 0 EOF\n"
                        "2: -> FLOCK  ADVISORY  WRITE 4343 fd:01:17822 0 EOF\n"
                        "3: FLOCK  ADVISORY  WRITE 77 fd:01:1782 0 EOF\n";
    EXPECT_EQ(flockHolder(locks, 0xfd, 0x01, 17822), 4242);
    EXPECT_EQ(flockHolder(locks, 0xfd, 0x01, 1782), 77);
    EXPECT_EQ(flockHolder(locks, 0x00, 0x1a, 555), std::nullopt) << "a POSIX record lock is not ours";
    EXPECT_EQ(flockHolder(locks, 0xfd, 0x02, 17822), std::nullopt);
}

} // namespace
