/*
 * Turns read lists and write values into whole request frames ready to send. A read carries bare
 * variable ids, while a write carries each id followed directly by its value bytes, with no length
 * between them, so a value of the wrong width would make the rest of the data unreadable. The
 * fixed requests go through readFrame and writeFrame without a size check; the two builders that
 * take a caller's list check the size first and return nothing if it is too large. The mask and
 * threshold helpers prepare the values for the DB and BOX writes, which use the same ids with
 * different widths.
 */
#include "requests.h"

#include "frame.h"
#include "variables.h"

namespace ruvo::protocol {

namespace {

// The frame header holds the data length in two bytes, so a longer list could not be announced
// correctly.
constexpr std::size_t kMaxFrameData = 0xFFFF;

// The fixed requests are small, so they always fit a frame.
ByteBuffer readFrame(ByteView ids)
{
    return buildFrame(fn::ReadVariables, 0, ids);
}

ByteBuffer writeFrame(const std::vector<WriteItem>& items)
{
    return buildFrame(fn::WriteVariables, 0, encodeWriteItems(items));
}

// Big-endian, so 0x00040000 (4.0 V as volts16.16) becomes 00 04 00 00.
ByteBuffer bytesOf(std::uint32_t value)
{
    ByteBuffer out;
    appendBe32(out, value);
    return out;
}

} // namespace

std::optional<ByteBuffer> buildReadRequest(ByteView ids)
{
    if (ids.size() > kMaxFrameData)
        return std::nullopt;
    return readFrame(ids);
}

// Widths are not checked here: the caller must give each value the exact size its id calls for.
// Items keep their order, and duplicates are sent as they come.
ByteBuffer encodeWriteItems(const std::vector<WriteItem>& items)
{
    ByteBuffer data;
    for (const auto& item : items) {
        data.push_back(item.id);
        data.insert(data.end(), item.value.begin(), item.value.end());
    }
    return data;
}

// Encodes first and measures afterwards, because the limit applies to ids and values together.
std::optional<ByteBuffer> buildWriteRequest(const std::vector<WriteItem>& items)
{
    const ByteBuffer data = encodeWriteItems(items);
    if (data.size() > kMaxFrameData)
        return std::nullopt;
    return buildFrame(fn::WriteVariables, 0, data);
}

// The order of ids in the readset list is the order of the bytes in the frame, so reordering a
// list changes the request.
ByteBuffer readActualSettingsRequest() { return readFrame(readset::ActualSettings); }
ByteBuffer dbReadRequest() { return readFrame(readset::Db); }
ByteBuffer boxReadRequest() { return readFrame(readset::Box); }
ByteBuffer adGetValuesRequest() { return readFrame(readset::AdValues); }
ByteBuffer ioReadRequest() { return readFrame(readset::Io); }
ByteBuffer boxReadButtonRequest() { return readFrame(readset::BoxButton); }
ByteBuffer supplyReadRequest() { return readFrame(readset::Supply); }
ByteBuffer typeProbeRequest() { return readFrame(readset::TypeProbe); }
ByteBuffer discoveryRequest() { return readFrame(readset::Discovery); }
ByteBuffer versionCheckRequest() { return readFrame(readset::VersionCheck); }
ByteBuffer processorResetRequest() { return readFrame(readset::ProcessorReset); }

// The byte goes out as given; encodeUartSettings packs the index and the flow-control bit into it.
ByteBuffer uartWriteRequest(std::uint8_t settings)
{
    return writeFrame({ { var::Uart, { settings } } });
}

ByteBuffer tcpTimeoutWriteRequest(std::uint8_t seconds)
{
    return writeFrame({ { var::TcpTimeout, { seconds } } });
}

ByteBuffer ipWriteRequest(const std::array<std::uint8_t, 4>& address)
{
    return writeFrame({ { var::Ip, ByteBuffer(address.begin(), address.end()) } });
}

ByteBuffer maskWriteRequest(const std::array<std::uint8_t, 4>& mask)
{
    return writeFrame({ { var::Mask, ByteBuffer(mask.begin(), mask.end()) } });
}

// The result is not zero-terminated. "AB" gives 41 42 and fourteen 20 bytes, an empty name gives
// sixteen spaces, and characters past the sixteenth are dropped.
std::array<std::uint8_t, 16> nameValue(std::string_view name)
{
    std::array<std::uint8_t, 16> value;
    value.fill(' ');
    const std::size_t n = name.size() < value.size() ? name.size() : value.size();
    for (std::size_t i = 0; i < n; ++i)
        value[i] = static_cast<std::uint8_t>(name[i]);
    return value;
}

ByteBuffer nameWriteRequest(std::string_view name)
{
    const auto value = nameValue(name);
    return writeFrame({ { var::Name, ByteBuffer(value.begin(), value.end()) } });
}

// An empty value makes the data a single id byte, which is the whole command.
ByteBuffer saveUserSettingsRequest() { return writeFrame({ { var::SaveUser, {} } }); }
ByteBuffer restoreUserSettingsRequest() { return writeFrame({ { var::RestoreUser, {} } }); }
ByteBuffer restoreFactorySettingsRequest() { return writeFrame({ { var::RestoreFactory, {} } }); }

// Six one-byte values give 12 data bytes, with each direction ahead of its state.
ByteBuffer dbIoWriteRequest(const DbIoMasks& masks)
{
    return writeFrame({
        { var::Io1Dir, { masks.direction1 } },
        { var::Io1State, { masks.state1 } },
        { var::Io2Dir, { masks.direction2 } },
        { var::Io2State, { masks.state2 } },
        { var::Io3Dir, { masks.direction3 } },
        { var::Io3State, { masks.state3 } },
    });
}

namespace {
// Bit i stands for lines[first + i]. `first + count` must stay within kDbIoLines and `count`
// within 8, the width of the mask. With first 16 and count 3, only lines[17] set gives 0x02.
std::uint8_t lineMaskOf(const std::array<bool, kDbIoLines>& lines, std::size_t first, std::size_t count)
{
    std::uint8_t mask = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (lines[first + i])
            mask = static_cast<std::uint8_t>(mask | (1u << i));
    return mask;
}
} // namespace

// The groups of 8, 8 and 3 lines cover all 19; bits 3-7 of the third pair stay zero.
DbIoMasks dbIoMasksOf(const std::array<bool, kDbIoLines>& input, const std::array<bool, kDbIoLines>& state)
{
    DbIoMasks m;
    m.direction1 = lineMaskOf(input, 0, 8);
    m.state1 = lineMaskOf(state, 0, 8);
    m.direction2 = lineMaskOf(input, 8, 8);
    m.state2 = lineMaskOf(state, 8, 8);
    m.direction3 = lineMaskOf(input, 16, 3);
    m.state3 = lineMaskOf(state, 16, 3);
    return m;
}

// Uses the ids of the first DB line group, but with four and two value bytes instead of one each,
// so it suits only a module in the BOX model. The cast keeps the bit pattern of a negative
// threshold.
ByteBuffer boxWriteRequest(std::int32_t threshold, std::uint16_t outputs)
{
    ByteBuffer outputBytes;
    appendBe16(outputBytes, outputs);
    return writeFrame({
        { var::Io1Dir, bytesOf(static_cast<std::uint32_t>(threshold)) },
        { var::Io1State, outputBytes },
    });
}

// The product is formed in 64 bits because position * 65536 leaves 32 bits from position 32768 on.
// Position 3 gives 196608 / 10 = 19660, slightly under 0.3 V, which thresholdPosition rounds back
// to 3. The result fits for positions up to 327679 either way.
std::int32_t thresholdFromPosition(int position)
{
    // integer division truncates toward zero
    return static_cast<std::int32_t>(static_cast<std::int64_t>(position) * 65536 / 10);
}

} // namespace ruvo::protocol
