#pragma once
// One run per module at a time on this computer: an advisory lock (flock) per
// module in a folder every local user shares (/run/lock). The kernel lets the
// lock go with the process that held it, also when that process is killed.
//
// A module is known by its address before its MAC address is read, and moves
// during an address change, so a run takes the key of every name it knows the
// module by: its address from the start, its MAC address once read and, before
// an address change, the new address. Any two runs on one module then share at
// least one key, and the second is refused at once. Keys carry the network
// namespace, so labs side by side with the same addresses never meet.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo {

// "mac-02-52-C0-A8-10-64", "ip-192.168.16.100"; a port offset (tries on
// 127.0.0.1) is part of the key, since each offset is a module of its own.
std::string moduleMacKey(const std::array<std::uint8_t, 6>& mac, int portOffset = 0);
std::string moduleAddressKey(const std::array<std::uint8_t, 4>& ip, int portOffset = 0);
// From the text "02-52-C0-A8-10-64" (or with ':'); empty when it is not a MAC address.
std::string moduleMacKey(std::string_view macText, int portOffset = 0);

struct LockAttempt {
    bool taken = false;
    // Why not: "in use by ruvo-fleet (PID 4242) on this computer: ..." or why the lock could not be made.
    std::string refusal;
};

class ModuleLocks {
public:
    // The program named to a second run (this process's name unless given),
    // and the shared folder (lockFolder() unless given).
    explicit ModuleLocks(std::string program = {}, std::string folder = {});
    ~ModuleLocks();
    ModuleLocks(const ModuleLocks&) = delete;
    ModuleLocks& operator=(const ModuleLocks&) = delete;

    // Takes `key` as well, at once or not at all; held already counts as taken.
    // `module` names the module when the lock cannot be made ("192.168.16.100").
    LockAttempt take(const std::string& key, const std::string& module);
    bool holds(const std::string& key) const { return held_.count(key) != 0; }
    bool holdsAny() const { return !held_.empty(); }
    void releaseAll();

    const std::string& folder() const { return folder_; }
    std::string pathOf(const std::string& key) const;

private:
    struct Held {
        int fd = -1;
        std::string path;
    };
    std::string program_;
    std::string folder_;
    std::string namespace_;
    std::map<std::string, Held> held_;
};

// The shared folder of the locks: the first of /run/lock, /var/lock and /tmp
// that is usable; empty when none is.
std::string lockFolder();

// Window tests that run side by side drive the same module records in one
// network namespace: each test process keeps its locks in a folder of its own
// (set before any lock is taken), so that one test's held module never blocks
// another's. The programs never call it.
void useLockFolderOfThisProcess(const std::string& folder);

// A folder fit for other users' locks: a directory we may write to, owned by
// root or by us, and either writable by no one else or sticky (so nobody
// removes or replaces another user's lock file).
bool soundLockFolder(const std::string& path);

std::string chooseLockFolder(const std::vector<std::string>& candidates,
    const std::function<bool(const std::string&)>& usable);

// The inode number of this thread's network namespace ("4026531840"), "0" when unknown.
std::string networkNamespaceId();

// The PID that holds an flock on the file (device, inode), as /proc/locks lists it.
std::optional<long> flockHolder(std::string_view procLocks, unsigned major, unsigned minor, ino_t inode);

} // namespace ruvo
