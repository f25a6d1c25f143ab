/*
 * Walks the data of a variable answer from front to back and turns each id and its value bytes
 * into a typed item. The width of a value comes from its id and the current model, and that is the
 * only way to find the next id, so decoding stops at the first id it cannot place or value that is
 * cut. A type item can change the model midway, which affects the items after it. Items decoded
 * before a stop are kept.
 */
#include "variable_decoder.h"

#include <algorithm>

namespace ruvo::protocol {

namespace {

// `value` must hold at least N bytes; decodeVariables passes a view of exactly the variable's
// width.
template <std::size_t N>
std::array<std::uint8_t, N> copyBytes(ByteView value)
{
    std::array<std::uint8_t, N> out {};
    std::copy_n(value.begin(), N, out.begin());
    return out;
}

// Reads without bounds checks, relying on `value` being as long as variableWidth says for the same
// id and model. A change to a width there needs the matching case changed here.
VariableValue valueOf(std::uint8_t id, ByteView value, Model model)
{
    switch (id) {
    case var::Type:
        return TypeValue { readBe32(value, 0) };
    case var::Versions:
        return VersionValueWord { readBe32(value, 0) };
    case var::Supply:
        return Volts { static_cast<std::int32_t>(readBe32(value, 0)) };
    case var::Warnings:
        return WarningFlags { readBe32(value, 0) };
    case var::Mac:
        return MacAddress { copyBytes<6>(value) };
    case var::Ip:
    case var::Mask:
        return Ipv4Bytes { copyBytes<4>(value) };
    case var::TcpTimeout:
        return TcpTimeout { value[0] };
    case var::Name:
        return DeviceName { copyBytes<16>(value) };
    case var::Uart:
        return UartSettingsByte { value[0] };
    case var::Io1Dir:
        if (model == Model::DB)
            return LineMask { value[0] };
        return Volts { static_cast<std::int32_t>(readBe32(value, 0)) };
    case var::Io1State:
        if (model == Model::DB)
            return LineMask { value[0] };
        return ChannelMask { readBe16(value, 0) };
    // Two bytes are read in either model; only their meaning differs.
    case var::Ad1:
        if (model == Model::DB)
            return AdCount { readBe16(value, 0) };
        return ChannelMask { readBe16(value, 0) };
    case var::Ad0:
    case var::Ad2:
    case var::Ad3:
    case var::Ad4:
        return AdCount { readBe16(value, 0) };
    case var::Io2Dir:
    case var::Io2State:
    case var::Io3Dir:
    case var::Io3State:
        return LineMask { value[0] };
    default: // 0x30..0x3F, the only ids left that isDisplayedVariable lets through
        return Volts { static_cast<std::int32_t>(readBe32(value, 0)) };
    }
}

} // namespace

// If no zero byte is found, all 16 characters are returned. Padding spaces are kept.
std::string DeviceName::text() const
{
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t(0));
    return std::string(bytes.begin(), end);
}

// The command ids are ruled out first; for the others only the existence of a width counts, not
// its size.
bool isDisplayedVariable(std::uint8_t id)
{
    if (id >= var::ProcessorReset && id <= var::RestoreFactory)
        return false;
    return variableWidth(id, Model::DB).has_value();
}

// Empty data gives Complete with no items. For 14 0A 02 the time-out item of 10 seconds is kept,
// then 0x02 stops decoding with UnknownId, stopId 0x02 and consumed 2.
VariableDecode decodeVariables(ByteView data, Model model)
{
    VariableDecode result;
    result.model = model;
    std::size_t at = 0;
    while (at < data.size()) {
        const std::uint8_t id = data[at];
        const auto width = variableWidth(id, result.model);
        if (!width || !isDisplayedVariable(id)) {
            result.end = DecodeEnd::UnknownId;
            result.stopId = id;
            break;
        }
        // `at` is below the size here, so the subtraction cannot wrap around.
        if (data.size() - at - 1 < *width) {
            result.end = DecodeEnd::CutShort;
            result.stopId = id;
            break;
        }
        const ByteView value = data.subspan(at + 1, *width);
        VariableItem item { id, valueOf(id, value, result.model) };
        // Must run before the item is moved away, since `type` points into it. A type that selects
        // no model leaves the current one in force.
        if (const auto* type = std::get_if<TypeValue>(&item.value)) {
            if (const auto next = modelOf(modelRuleForType(type->value)))
                result.model = *next;
        }
        result.items.push_back(std::move(item));
        at += 1 + *width;
        result.consumed = at;
    }
    return result;
}

} // namespace ruvo::protocol
