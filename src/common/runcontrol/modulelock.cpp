#include "common/runcontrol/modulelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ruvo {

namespace {

constexpr const char* kCandidateFolders[] = {"/run/lock", "/var/lock", "/tmp"};
constexpr int kOpenAttempts = 5;
constexpr std::uint64_t kRoomForNotes = 2u << 20;

std::string readSmallFile(const std::string& path, std::size_t limit = 4096)
{
    std::ifstream in(path, std::ios::binary);
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::string withPort(std::string key, int portOffset)
{
    return portOffset == 0 ? key : key + "-port+" + std::to_string(portOffset);
}

// "ruvo-config 4242\n" as the holder wrote it.
std::pair<std::string, long> holderNote(const std::string& text)
{
    const std::string line = text.substr(0, text.find('\n'));
    const auto space = line.rfind(' ');
    if (space == std::string::npos || space == 0)
        return {{}, 0};
    try {
        return {line.substr(0, space), std::stol(line.substr(space + 1))};
    } catch (...) {
        return {{}, 0};
    }
}

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Who holds the lock of `fd`: the kernel's list names the process, its own
// note in the file (or else its process name) names the program.
std::string holderText(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return "another run";
    char note[256] {};
    const ssize_t n = ::pread(fd, note, sizeof note - 1, 0);
    const auto [noted, notedPid] = holderNote(std::string(note, n > 0 ? static_cast<std::size_t>(n) : 0));
    const auto pid = flockHolder(readSmallFile("/proc/locks", 1 << 20), major(st.st_dev), minor(st.st_dev), st.st_ino);
    std::string program;
    if (pid && *pid == notedPid)
        program = noted;
    else if (pid)
        program = trimmed(readSmallFile("/proc/" + std::to_string(*pid) + "/comm", 64));
    else
        program = noted;
    const long shownPid = pid ? *pid : notedPid;
    if (program.empty())
        program = "another program";
    return shownPid > 0 ? program + " (PID " + std::to_string(shownPid) + ")" : program;
}

std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::string moduleMacKey(const std::array<std::uint8_t, 6>& mac, int portOffset)
{
    char text[24];
    std::snprintf(text, sizeof text, "mac-%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
        mac[5]);
    return withPort(text, portOffset);
}

std::string moduleMacKey(std::string_view macText, int portOffset)
{
    std::array<std::uint8_t, 6> mac {};
    unsigned b[6] {};
    char s[5] {};
    if (macText.size() != 17
        || std::sscanf(std::string(macText).c_str(), "%2x%c%2x%c%2x%c%2x%c%2x%c%2x", &b[0], &s[0], &b[1], &s[1], &b[2],
               &s[2], &b[3], &s[3], &b[4], &s[4], &b[5])
            != 11)
        return {};
    for (int i = 0; i < 6; ++i) {
        if (i < 5 && s[i] != '-' && s[i] != ':')
            return {};
        mac[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b[i]);
    }
    return moduleMacKey(mac, portOffset);
}

std::string moduleAddressKey(const std::array<std::uint8_t, 4>& ip, int portOffset)
{
    char text[24];
    std::snprintf(text, sizeof text, "ip-%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
    return withPort(text, portOffset);
}

std::string chooseLockFolder(const std::vector<std::string>& candidates,
    const std::function<bool(const std::string&)>& usable)
{
    for (const auto& c : candidates)
        if (usable(c))
            return c;
    return {};
}

bool soundLockFolder(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(path.c_str(), W_OK | X_OK) != 0)
        return false;
    const bool owner = st.st_uid == 0 || st.st_uid == ::geteuid();
    const bool sharedWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return owner && (!sharedWrite || (st.st_mode & S_ISVTX) != 0);
}

namespace {
std::string& folderOfThisProcess()
{
    static std::string folder;
    return folder;
}
} // namespace

void useLockFolderOfThisProcess(const std::string& folder) { folderOfThisProcess() = folder; }

std::string lockFolder()
{
    if (!folderOfThisProcess().empty())
        return folderOfThisProcess();
    return chooseLockFolder({std::begin(kCandidateFolders), std::end(kCandidateFolders)}, soundLockFolder);
}

std::string networkNamespaceId()
{
    // The thread's own: a window test moves one thread into a lab's namespace.
    struct stat st {};
    if (::stat("/proc/thread-self/ns/net", &st) == 0 || ::stat("/proc/self/ns/net", &st) == 0)
        return std::to_string(st.st_ino);
    return "0";
}

std::optional<long> flockHolder(std::string_view procLocks, unsigned major, unsigned minor, ino_t inode)
{
    // "1: FLOCK  ADVISORY  WRITE 4242 00:2e:17822 0 EOF"; "1: -> FLOCK ..." is a waiter.
    std::istringstream lines {std::string(procLocks)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string id, kind, mode, access, device;
        long pid = 0;
        if (!(words >> id >> kind) || kind != "FLOCK" || !(words >> mode >> access >> pid >> device))
            continue;
        unsigned maj = 0, min = 0;
        unsigned long long ino = 0;
        if (std::sscanf(device.c_str(), "%x:%x:%llu", &maj, &min, &ino) == 3 && maj == major && min == minor
            && ino == static_cast<unsigned long long>(inode) && pid > 0)
            return pid;
    }
    return std::nullopt;
}

ModuleLocks::ModuleLocks(std::string program, std::string folder)
    : program_(program.empty() ? std::string(program_invocation_short_name) : std::move(program))
    , folder_(folder.empty() ? lockFolder() : std::move(folder))
    , namespace_(networkNamespaceId())
{
}

ModuleLocks::~ModuleLocks()
{
    releaseAll();
}

std::string ModuleLocks::pathOf(const std::string& key) const
{
    return folder_ + "/ruvo-tcp." + namespace_ + "." + key + ".lock";
}

LockAttempt ModuleLocks::take(const std::string& key, const std::string& module)
{
    if (holds(key))
        return {true, {}};
    if (folder_.empty())
        return {false, "cannot lock " + module + ": none of /run/lock, /var/lock and /tmp is a folder for locks"};
    const std::string path = pathOf(key);
    const std::string cannot = "cannot lock " + module + ": ";
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        // Never through a symbolic link, never blocking on a FIFO put in its place.
        constexpr int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
        int fd = ::open(path.c_str(), O_RDWR | flags);
        if (fd < 0 && errno == EACCES) // another user's lock file: locking needs no write access
            fd = ::open(path.c_str(), O_RDONLY | flags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, 0644);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd >= 0)
                ::fchmod(fd, 0644); // readable by every user whatever the umask
        }
        if (fd < 0)
            return {false, cannot + systemError(path)};
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return {false, cannot + path + " is not a regular file"};
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            std::string refusal = error == EWOULDBLOCK
                ? "in use by " + holderText(fd) + " on this computer: one run per module at a time"
                : cannot + path + ": " + std::strerror(error);
            ::close(fd);
            return {false, refusal};
        }
        // The holder before may have removed the name just before it let go: the
        // lock then is on a file nobody else finds. Try again with the name's file.
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || !sameFile(named, st)) {
            ::close(fd);
            continue;
        }
        // The note is written only into a file of our own that is not linked elsewhere,
        // and only while the folder has room to spare: /run/lock is a small file system
        // of its own on many systems, and a fleet holds thousands of locks (each note
        // takes a page); without notes, the kernel's list still names the holder.
        struct statvfs room {};
        const bool roomy = ::fstatvfs(fd, &room) == 0
            && std::uint64_t(room.f_bavail) * room.f_frsize >= kRoomForNotes;
        if (st.st_uid == ::geteuid() && st.st_nlink == 1 && roomy) {
            const std::string note = program_ + " " + std::to_string(::getpid()) + "\n";
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, note.data(), note.size(), 0) < 0) {
                // The lock holds all the same; only the note for others is missing.
            }
        }
        held_[key] = {fd, path};
        return {true, {}};
    }
    return {false, cannot + path + " keeps being replaced"};
}

void ModuleLocks::releaseAll()
{
    for (auto& [key, h] : held_) {
        // Our own file goes while still locked, so no later run finds a stale one;
        // a run that opened it meanwhile sees the name gone and makes a new one.
        struct stat st {};
        struct stat named {};
        if (::fstat(h.fd, &st) == 0 && st.st_uid == ::geteuid() && st.st_nlink == 1
            && ::lstat(h.path.c_str(), &named) == 0 && sameFile(st, named))
            ::unlink(h.path.c_str());
        ::close(h.fd);
    }
    held_.clear();
}

} // namespace ruvo
