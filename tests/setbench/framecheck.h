/*
 * Builds the byte strings that tests compare sent requests with. Single frames get their header
 * and checksum from protocol::buildFrame, so they are no independent check of that function; cat
 * joins parts in the order given, and be32 supplies a number as four big-endian bytes.
 */
#pragma once
// Expected request frames: function code, transaction id 0, the given data and its checksum.
#include "common/core/bytes.h"
#include "protocol/frame.h"

#include <initializer_list>

namespace ruvo::setbench::testing {

inline ByteBuffer readFrame(std::initializer_list<std::uint8_t> data)
{
    return protocol::buildFrame(protocol::fn::ReadVariables, 0, ByteBuffer(data));
}

inline ByteBuffer writeFrame(std::initializer_list<std::uint8_t> data)
{
    return protocol::buildFrame(protocol::fn::WriteVariables, 0, ByteBuffer(data));
}

inline ByteBuffer cat(std::initializer_list<ByteBuffer> parts)
{
    ByteBuffer out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline ByteBuffer be32(std::uint32_t v)
{
    ByteBuffer out;
    appendBe32(out, v);
    return out;
}

} // namespace ruvo::setbench::testing
