// Runs a command and then writes its peak resident memory on standard error,
// as the last line "peak memory: N KiB"; ends with the command's exit code.
//   ruvo_peak_memory CMD [ARGS...]
// The lab tests run it around a program to compare its peak with the usual one.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: ruvo_peak_memory CMD [ARGS...]\n");
        return 2;
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::fprintf(stderr, "ruvo_peak_memory: cannot start %s\n", argv[1]);
        return 127;
    }
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return 127;
    std::fprintf(stderr, "peak memory: %ld KiB\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
