/*
 * Writes packed images and unpacked entries through POSIX descriptors owned by Fd. A pack creates
 * the output, appends the plan's head, then streams each source file after it, and removes the
 * output if any step fails. An unpack opens the target folder once and reaches each entry from
 * that descriptor, one folder at a time, so that no link below it is followed. Messages take their
 * cause from errno, so the text has to be built before another system call can change it.
 */
#include "filewriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ruvo::imagetool {

namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    // Takes ownership of the new descriptor after closing the old one. It must not be given the
    // descriptor it already holds, which would be closed and then kept.
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Closes now and reports whether the close succeeded (the last write error shows here).
    bool close()
    {
        // The member is cleared before the system call, so the destructor cannot close the same
        // number again, even when this close fails. An Fd that holds nothing reports success.
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string systemError() { return std::strerror(errno); }

bool writeAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        // One call may take fewer bytes than asked: if 4 of 10 are written, the next round starts
        // 4 bytes further with 6 left.
        const ssize_t n = ::write(fd, data, size);
        // A signal arrived before anything was written, so the same bytes are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure as well, since a loop that makes no progress would never end.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

enum class CopyResult { Done, ReadFailed, WriteFailed, Short };

// Copies `size` bytes from `in` to `out`: in the kernel where the file systems
// allow it, else through a buffer.
CopyResult copyBytes(int in, int out, std::size_t size)
{
    bool kernelCopy = true;
    while (size > 0 && kernelCopy) {
        // With null offsets the call advances both descriptors' own positions. The buffered loop
        // below can therefore take over in mid-file, and the output goes on where the previous
        // write ended.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size, 0);
        if (n > 0) {
            size -= static_cast<std::size_t>(n);
        } else if (n == 0) {
            // The source ended before the promised number of bytes was reached.
            return CopyResult::Short;
        } else if (errno == EINTR) {
            // Interrupted before anything was copied: size is unchanged and the call is repeated.
            continue;
        } else if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM) {
            // These errors mean that the kernel cannot do this copy for these files, not that the
            // data is bad, so the rest goes through the buffer.
            kernelCopy = false;
        } else {
            // The call does not tell which side failed; the message for this result therefore
            // names both the source and the output.
            return CopyResult::ReadFailed;
        }
    }
    // 128 KiB, kept off the stack and reused from file to file.
    static thread_local std::uint8_t buffer[1 << 17];
    while (size > 0) {
        // Never asks for more than is left, so bytes appended to a source after its size was
        // checked do not get into the image and shift the files behind it.
        const ssize_t n = ::read(in, buffer, std::min(size, sizeof buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return CopyResult::ReadFailed;
        if (n == 0)
            return CopyResult::Short;
        if (!writeAll(out, buffer, static_cast<std::size_t>(n)))
            return CopyResult::WriteFailed;
        size -= static_cast<std::size_t>(n);
    }
    return CopyResult::Done;
}

// The head was built from the sizes in the plan, so each file must add exactly f.size bytes, in
// the plan's order. Removing a partial output is left to the caller.
bool packInto(const PackPlan& plan, int out, const std::string& output, std::string& error)
{
    if (!writeAll(out, plan.head.data(), plan.head.size())) {
        error = "Cannot write \"" + output + "\": " + systemError() + ".";
        return false;
    }
    for (const PackSource& f : plan.files) {
        // O_NOFOLLOW makes the open fail if the listed file has been replaced by a link since.
        Fd in(::open(f.sourcePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        struct stat st {};
        // The check is made on the open descriptor, so it describes the very file that is copied
        // next.
        if (in.get() < 0 || ::fstat(in.get(), &st) != 0) {
            error = "Cannot read \"" + f.sourcePath + "\": " + systemError() + ".";
            return false;
        }
        if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) != f.size) {
            error = "\"" + f.sourcePath + "\" changed while it was packed.";
            return false;
        }
        switch (copyBytes(in.get(), out, f.size)) {
        case CopyResult::Done: break;
        case CopyResult::Short: error = "\"" + f.sourcePath + "\" changed while it was packed."; return false;
        case CopyResult::ReadFailed:
            error = "Cannot copy \"" + f.sourcePath + "\" into \"" + output + "\": " + systemError() + ".";
            return false;
        case CopyResult::WriteFailed: error = "Cannot write \"" + output + "\": " + systemError() + "."; return false;
        }
    }
    return true;
}

// Opens (creating it when missing) the folder `name` inside `parent`, refusing a link.
int openFolderIn(int parent, const std::string& name)
{
    // An existing name is fine, since an earlier entry may have made the folder. Whether it really
    // is a folder and not a link is settled by the flags of the open below.
    if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
        return -1;
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Example: for "a/b/c.htm" it opens "a" in the root, "b" in "a", and then creates "c.htm" in "b".
// O_NOFOLLOW guards just the last part of a path, which is why the folders are not opened in one
// call.
bool writeEntry(int root, ByteView image, const UnpackItem& item, const std::string& folder, std::string& error)
{
    const std::string shown = "\"" + folder + "/" + item.relativePath + "\"";
    // A duplicate, because the walk closes each folder it leaves, and the root must stay open for
    // the next entry.
    Fd dir(::dup(root));
    std::size_t from = 0;
    for (std::size_t slash = item.relativePath.find('/'); slash != std::string::npos;
         slash = item.relativePath.find('/', from)) {
        const std::string part = item.relativePath.substr(from, slash - from);
        const int next = openFolderIn(dir.get(), part);
        if (next < 0) {
            error = "Cannot write " + shown + ": " + shownPath(item.relativePath.substr(0, slash))
                + " is not a folder that can be written below (" + systemError() + ").";
            return false;
        }
        // The new folder was opened relative to the old one, which can be closed only now.
        dir.reset(next);
        from = slash + 1;
    }
    const std::string name = item.relativePath.substr(from);
    Fd out(::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.get() < 0) {
        error = "Cannot write " + shown + ": " + systemError() + ".";
        return false;
    }
    // The item's offset and length must lie inside the image; they are used here as given.
    if (!writeAll(out.get(), image.data() + item.offset, item.length) || !out.close()) {
        error = "Cannot write " + shown + ": " + systemError() + ".";
        // No cut file is left behind (a full disk): it would pass for the entry.
        out.reset();
        ::unlinkat(dir.get(), name.c_str(), 0);
        return false;
    }
    return true;
}

} // namespace

bool writePackedImage(const PackPlan& plan, const std::string& output, std::string& error)
{
    // The output named by the user may itself be a link, so O_NOFOLLOW is not set here.
    Fd out(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.get() < 0) {
        error = "Cannot create \"" + output + "\": " + systemError() + ".";
        return false;
    }
    bool ok = packInto(plan, out.get(), output, error);
    // The output is closed in either case, but a close error is reported only if packing went
    // well, so that the first cause is kept.
    if (!out.close() && ok) {
        error = "Cannot write \"" + output + "\": " + systemError() + ".";
        ok = false;
    }
    if (!ok)
        ::unlink(output.c_str()); // no half image is left behind for a build to pick up
    return ok;
}

bool writeUnpackedImage(ByteView image, const UnpackPlan& plan, const std::string& folder, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // This open decides whether the folder can be used. The result of creating it serves just to
    // give the earlier cause in the message.
    Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) {
        error = "Cannot open the folder \"" + folder + "\": " + (ec ? ec.message() : systemError()) + ".";
        return false;
    }
    // Stops at the first failure; entries written before it stay in the folder.
    for (const UnpackItem& item : plan.items)
        if (!writeEntry(root.get(), image, item, folder, error))
            return false;
    return true;
}

} // namespace ruvo::imagetool
