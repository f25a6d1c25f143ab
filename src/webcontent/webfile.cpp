/*
 * Moves whole files between disk and memory in binary mode; loadWebFile builds on readFileBytes,
 * and failures come back as an empty optional or false.
 */
#include "webfile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace ruvo {

std::optional<ByteBuffer> readFileBytes(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    ByteBuffer bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    return bytes;
}

bool writeFileBytes(const std::string& path, ByteView bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a write error that shows up only then still
    // reaches fail().
    file.close();
    return !file.fail();
}

std::optional<CWWWFile> loadWebFile(const std::string& path)
{
    auto bytes = readFileBytes(path);
    if (!bytes)
        return std::nullopt;
    CWWWFile f;
    f.fileName = std::filesystem::path(path).filename().string();
    f.content = std::move(*bytes);
    // Content longer than 2147483647 bytes keeps all its bytes; only the recorded length is
    // capped.
    constexpr std::size_t maxLength = std::numeric_limits<std::int32_t>::max();
    f.length = static_cast<std::int32_t>(std::min(f.content.size(), maxLength));
    return f;
}

} // namespace ruvo
