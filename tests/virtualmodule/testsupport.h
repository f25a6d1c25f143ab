#pragma once
// Shared helpers of the virtual module's unit tests: a clock the test moves,
// request frames through the core, and firmware files with a proper header.
#include "protocol/frame.h"
#include "protocol/reassembler.h"
#include "virtualmodule/virtual_module.h"

#include <memory>
#include <string>

namespace ruvo::vmod::test {

struct FakeClock {
    std::shared_ptr<std::int64_t> ms = std::make_shared<std::int64_t>(1000);
    Clock clock() const
    {
        auto p = ms;
        return [p] { return *p; };
    }
    void advance(std::int64_t by) { *ms += by; }
};

inline ModuleConfig dbModule()
{
    ModuleConfig c;
    c.ip = { 192, 168, 16, 100 };
    c.mac = Mac { 0x00, 0x0B, 0x2A, 0x01, 0x02, 0x0F };
    c.name = "Bench";
    return c;
}

// The answer frames a request frame gets, parsed (checksums checked).
inline std::vector<protocol::Frame> ask(VirtualModule& m, const ByteBuffer& requestFrame, Port port)
{
    const auto request = protocol::parseFrame(requestFrame);
    if (!request)
        return {};
    std::vector<protocol::Frame> out;
    for (const ByteBuffer& raw : m.handleFrame(*request, port).frames) {
        auto f = protocol::parseFrame(raw);
        if (f)
            out.push_back(*f);
    }
    return out;
}

// A firmware file of `size` bytes whose header says `type` and the version word `version`.
inline ByteBuffer firmwareFile(std::uint32_t type, VersionBytes version, std::size_t size = 300)
{
    ByteBuffer file(size);
    for (std::size_t i = 0; i < size; ++i)
        file[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const char magic[] = "Varnok";
    std::copy(magic, magic + 6, file.begin() + 16);
    file[22] = static_cast<std::uint8_t>(type >> 24);
    file[23] = static_cast<std::uint8_t>(type >> 16);
    file[24] = static_cast<std::uint8_t>(type >> 8);
    file[25] = static_cast<std::uint8_t>(type);
    std::copy(version.begin(), version.end(), file.begin() + 26);
    const std::uint8_t minimum[] = { 1, 0, 1, 0 };
    std::copy(minimum, minimum + 4, file.begin() + 30);
    return file;
}

inline std::string statusWord(const protocol::Frame& f)
{
    // The word is followed by two bytes that carry no meaning.
    if (f.data.size() < 2)
        return {};
    return std::string(f.data.begin(), f.data.end() - 2);
}

} // namespace ruvo::vmod::test
