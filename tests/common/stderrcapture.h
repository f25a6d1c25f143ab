/*
 * Points file descriptor 2 at an unnamed temporary file from construction to destruction, so
 * output that bypasses the C stream is caught too. text() may be called at any time in between and
 * returns all that was written so far; the destructor puts the saved descriptor back.
 */
#pragma once
// Redirects the process's standard error into a temporary file while it lives.
#include <cstdio>
#include <string>
#include <unistd.h>

namespace ruvotest {

class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        file_ = std::tmpfile();
        if (file_)
            ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        if (file_)
            std::fclose(file_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text()
    {
        std::fflush(stderr);
        std::string out;
        if (!file_)
            return out;
        char buffer[4096];
        const int fd = ::fileno(file_);
        for (off_t at = 0;;) {
            // pread leaves the file offset alone. The redirected descriptor shares that offset, so
            // a seek and read here would move the place where the next message lands.
            const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
            if (n <= 0)
                break;
            out.append(buffer, static_cast<std::size_t>(n));
            at += n;
        }
        return out;
    }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

} // namespace ruvotest
