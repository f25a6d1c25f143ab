/*
 * Keeps a temporary folder for as long as its object lives, so a test can write image files and
 * hand their paths to another program. The folder has to outlive any program still reading from
 * it.
 */
#pragma once
// A folder of image files for tests that run a program on them; removed with the object.
#include "common/core/bytes.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ruvo::reflasher::test {

class ImageFolder {
public:
    explicit ImageFolder(const std::string& prefix)
        : dir_(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid())))
    {
        // Clears what an earlier process with the same number may have left behind.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~ImageFolder()
    {
        // The error code keeps remove_all from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // A copy would remove the folder while the other object still uses it.
    ImageFolder(const ImageFolder&) = delete;
    ImageFolder& operator=(const ImageFolder&) = delete;

    void write(const std::string& name, const ByteBuffer& bytes) const
    {
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

} // namespace ruvo::reflasher::test
