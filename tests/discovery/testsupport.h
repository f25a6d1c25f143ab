#pragma once
// Builders for module answers and a recorder for the scanner's reports.
#include "common/core/bytes.h"
#include "discovery/reportsink.h"
#include "discovery/scanner.h"

#include <string>
#include <vector>

namespace ruvo::discovery::testing {

inline ByteBuffer concat(std::initializer_list<ByteBuffer> parts)
{
    ByteBuffer out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The 16 name bytes, padded with zeros.
inline ByteBuffer nameBytes(const std::string& name)
{
    ByteBuffer out(name.begin(), name.end());
    out.resize(16, 0);
    return out;
}

// One module's part of a discovery answer, in the order the request asks.
inline ByteBuffer moduleItems(ByteBuffer type, ByteBuffer mac, ByteBuffer versions, const std::string& name)
{
    return concat({ { 0x00 }, type, { 0x11 }, mac, { 0x01 }, versions, { 0x15 }, nameBytes(name) });
}

struct ReportRecorder {
    std::vector<Report> reports;
    ReportSink sink()
    {
        return [this](const Report& r) { reports.push_back(r); };
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const auto& r : reports)
            out.push_back(r.message);
        return out;
    }
    // The trace messages (level 0) alone.
    std::vector<std::string> traces() const
    {
        std::vector<std::string> out;
        for (const auto& r : reports)
            if (r.level == 0)
                out.push_back(r.message);
        return out;
    }
};

} // namespace ruvo::discovery::testing
