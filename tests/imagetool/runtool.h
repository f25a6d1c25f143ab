/*
 * Runs a program as a separate process and gives tests what it printed and how it ended. The child
 * writes to two files in a scratch folder rather than to pipes, so it cannot block on a full pipe
 * while runTool waits for it. After the wait the files are read through readText and removed.
 * Tests take the scratch folder from TempFolderTest; runs at the same time need different ones,
 * since the file names are fixed.
 */
#pragma once
// Runs the built ruvo-image with arguments and collects its exit code, standard
// output and standard error; and a private temporary folder per test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace ruvotest {

struct ToolRun {
    int exitCode = -1; // -1: did not exit normally
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline ToolRun runTool(const std::string& program, const std::vector<std::string>& args,
    const std::filesystem::path& scratch)
{
    const std::string outPath = (scratch / "tool.stdout").string();
    const std::string errPath = (scratch / "tool.stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of "all", which must not change until the spawn is done.
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ToolRun run;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The program did not start: exitCode stays -1 and both texts are empty.
    if (rc != 0)
        return run;
    int status = 0;
    // A child ended by a signal keeps -1.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = readText(outPath);
    run.err = readText(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return run;
}

// A fresh folder below the system's temporary folder, removed with the fixture.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ruvo-image-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the string then holds the real folder
        // name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override
    {
        // With an error code a failed removal does not throw.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    std::filesystem::path root_;
};

} // namespace ruvotest
