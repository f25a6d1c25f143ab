// The private runtime folder that keeps Qt quiet where no desktop session set one.
#include "common/start/runtimefolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Compares three things after a call of providePrivateRuntimeFolder: the path it returns,
// XDG_RUNTIME_DIR and the mode of the folder on disk. The fixture sets up a fresh TMPDIR and works
// out the name expected in it; each test then prepares the variable or the name before the call.
// The environment belongs to the whole process, so these tests must not run in parallel threads.
// Modes are read with lstat, which would show a link itself and not the folder behind it.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// A temporary folder as TMPDIR and no XDG_RUNTIME_DIR; both are put back afterwards.
class RuntimeFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this buffer, so it must be a writable array.
        char pattern[] = "/tmp/ruvo-rtf-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        tmp_ = pattern;
        // Both old values must be saved before the variables are changed below.
        keep("TMPDIR", oldTmp_);
        keep("XDG_RUNTIME_DIR", oldRuntime_);
        ::setenv("TMPDIR", tmp_.c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        // For user id 1000 the name ends in ruvo-runtime-1000.
        expected_ = tmp_ + "/ruvo-runtime-" + std::to_string(::geteuid());
    }
    void TearDown() override
    {
        restore("TMPDIR", oldTmp_);
        restore("XDG_RUNTIME_DIR", oldRuntime_);
        // With an error code a failed removal does not throw out of the clean-up.
        std::error_code ec;
        fs::remove_all(tmp_, ec);
    }
    // Leaves the optional empty for an unset variable, so restore can tell unset from set but
    // empty.
    static void keep(const char* name, std::optional<std::string>& into)
    {
        if (const char* v = std::getenv(name))
            into = v;
    }
    static void restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    static std::string runtimeVariable()
    {
        const char* v = std::getenv("XDG_RUNTIME_DIR");
        return v ? v : "";
    }

    std::string tmp_;
    std::string expected_;
    std::optional<std::string> oldTmp_;
    std::optional<std::string> oldRuntime_;
};

TEST_F(RuntimeFolder, IsMadePrivateAndNamedWhenNoneIsSet)
{
    EXPECT_EQ(ruvo::providePrivateRuntimeFolder(), expected_);
    EXPECT_EQ(runtimeVariable(), expected_);
    EXPECT_EQ(modeOf(expected_), mode_t(0700));
    // A second start takes the same folder, and a wider one of ours is narrowed again.
    ::unsetenv("XDG_RUNTIME_DIR");
    ::chmod(expected_.c_str(), 0755);
    EXPECT_EQ(ruvo::providePrivateRuntimeFolder(), expected_);
    EXPECT_EQ(modeOf(expected_), mode_t(0700));
}

TEST_F(RuntimeFolder, AUsableFolderIsLeftAlone)
{
    const std::string own = tmp_ + "/session";
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
    EXPECT_EQ(ruvo::providePrivateRuntimeFolder(), own);
    EXPECT_EQ(runtimeVariable(), own);
    EXPECT_FALSE(fs::exists(expected_));
}

TEST_F(RuntimeFolder, AFolderOthersMayEnterIsReplaced)
{
    // Such as another user's session folder kept by sudo: Qt would complain about it.
    const std::string open = tmp_ + "/open";
    // The umask can narrow the mode given to mkdir; the chmod after it sets exactly 0755.
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ::chmod(open.c_str(), 0755);
    ::setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
    EXPECT_EQ(ruvo::providePrivateRuntimeFolder(), expected_);
    EXPECT_EQ(modeOf(open), mode_t(0755)); // left as it was
}

TEST_F(RuntimeFolder, ANameTakenByAFileOrALinkGivesAFreshFolder)
{
    for (const bool asLink : {false, true}) {
        SCOPED_TRACE(asLink ? "link" : "file");
        std::error_code ec;
        // Clears the file of the first pass before the link is made.
        fs::remove_all(expected_, ec);
        if (asLink) {
            const std::string target = tmp_ + "/elsewhere";
            fs::create_directory(target);
            ::chmod(target.c_str(), 0700);
            // The target is a private folder of the same user, so just being a link rules the name
            // out.
            fs::create_directory_symlink(target, expected_);
        } else {
            std::ofstream(expected_) << "not a folder";
        }
        ::unsetenv("XDG_RUNTIME_DIR");
        const std::string folder = ruvo::providePrivateRuntimeFolder();
        // True when the path begins with the expected name and a dash; the rest is left open.
        EXPECT_EQ(folder.rfind(expected_ + "-", 0), 0u) << folder;
        EXPECT_EQ(modeOf(folder), mode_t(0700));
        EXPECT_EQ(runtimeVariable(), folder);
    }
}

} // namespace
