#include "common/start/runtimefolder.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ruvo {

namespace {

// A folder of this user's, not a link.
bool isOwnFolder(const std::string& path, mode_t& mode)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    mode = st.st_mode & 07777;
    return true;
}

// ... that nobody else may enter.
bool isPrivateFolder(const std::string& path)
{
    mode_t mode = 0;
    return isOwnFolder(path, mode) && mode == 0700;
}

// Makes the folder, or takes it over when it is already this user's own.
bool makePrivateFolder(const std::string& path)
{
    mode_t mode = 0;
    if (::mkdir(path.c_str(), 0700) != 0 && !isOwnFolder(path, mode))
        return false;
    // A strict umask may have taken bits away, an older folder may be wider.
    return ::chmod(path.c_str(), 0700) == 0 && isPrivateFolder(path);
}

std::string temporaryFolder()
{
    // Under secure execution (file capabilities) TMPDIR is not passed on; /tmp then.
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp == '/' ? std::string(tmp) : std::string("/tmp");
}

} // namespace

std::string providePrivateRuntimeFolder()
{
    if (const char* set = std::getenv("XDG_RUNTIME_DIR"); set && *set && isPrivateFolder(set))
        return set;
    const std::string base = temporaryFolder() + "/ruvo-runtime-" + std::to_string(::geteuid());
    std::string folder = base;
    if (!makePrivateFolder(folder)) {
        // The name is taken by something that is not ours: a fresh folder of our own.
        std::string pattern = base + "-XXXXXX";
        if (!::mkdtemp(pattern.data()) || !isPrivateFolder(pattern))
            return {};
        folder = pattern;
    }
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    return folder;
}

} // namespace ruvo
