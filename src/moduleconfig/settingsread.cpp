/*
 * Builds up a module's identity and settings from two answers. The settings answer must be taken
 * first: it brings the type, and the type decides which I/O request follows and how its answer is
 * decoded. Both take methods store each value they recognise and then let missingOf report what
 * was malformed or absent, so values from an incomplete answer remain stored and the returned text
 * has to be checked.
 */
#include "moduleconfig/settingsread.h"

#include "protocol/requests.h"
#include "protocol/variable_decoder.h"
#include "protocol/variable_text.h"

#include <algorithm>
#include <set>
#include <variant>

namespace ruvo::moduleconfig {

using namespace ruvo::protocol;

namespace {

// The name's characters before a zero byte, without the pad spaces behind them.
QString nameOf(const DeviceName& name)
{
    const std::string text = name.text();
    // Latin-1 maps each byte to one character, so no byte of the name can fail to convert.
    QString out = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    while (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

void setBits(std::array<std::optional<bool>, kIoLines>& into, std::size_t first, int count, std::uint8_t mask)
{
    for (int i = 0; i < count; ++i)
        into[first + static_cast<std::size_t>(i)] = ((mask >> i) & 1) != 0;
}

// What the decoded answer lacks of `wanted`, or why it is malformed; empty when complete.
std::string missingOf(const VariableDecode& decoded, std::initializer_list<std::uint8_t> wanted)
{
    // A decode that stopped early is reported as such, before the variables behind the stop could
    // be listed as lacking.
    if (decoded.end == DecodeEnd::UnknownId)
        return "the module's answer holds the unknown variable " + hexByteText(decoded.stopId);
    if (decoded.end == DecodeEnd::CutShort)
        return "the module's answer is cut short inside variable " + hexByteText(decoded.stopId);
    std::set<std::uint8_t> got;
    for (const auto& item : decoded.items)
        got.insert(item.id);
    std::string missing;
    // Variables beyond the wanted ones are no error, and the message lists the lacking ones in the
    // order of `wanted`.
    for (std::uint8_t id : wanted)
        if (!got.count(id))
            missing += (missing.empty() ? "" : ", ") + hexByteText(id);
    return missing.empty() ? std::string() : "the module's answer lacks the variables " + missing;
}

} // namespace

ByteBuffer SettingsReading::settingsRequest()
{
    return readActualSettingsRequest();
}

std::string SettingsReading::takeSettingsAnswer(ByteView data)
{
    // The type is itself part of this answer, so the model cannot be chosen from it yet and DB is
    // passed for every module.
    const VariableDecode decoded = decodeVariables(data, Model::DB);
    for (const auto& item : decoded.items) {
        const auto& v = item.value;
        // std::get throws if the decoder's value has another type than the one named, so each case
        // must match what decodeVariables yields for that id.
        switch (item.id) {
        case var::Type: identity_.type = std::get<TypeValue>(v).value; break;
        case var::Versions: identity_.versions = std::get<VersionValueWord>(v).value; break;
        case var::Mac: identity_.mac = std::get<MacAddress>(v).bytes; break;
        case var::Ip: settings_.ip = std::get<Ipv4Bytes>(v).bytes; break;
        case var::Mask: settings_.mask = std::get<Ipv4Bytes>(v).bytes; break;
        case var::TcpTimeout: settings_.tcpTimeout = std::get<TcpTimeout>(v).seconds; break;
        case var::Name: settings_.name = nameOf(std::get<DeviceName>(v)); break;
        // One byte carries two settings, the baud rate index and the flow control.
        case var::Uart: {
            const UartSetting uart = decodeUartSettings(std::get<UartSettingsByte>(v).value);
            settings_.baudIndex = uart.baudIndex;
            settings_.flowControl = uart.flowControl;
            break;
        }
        default: break;
        }
    }
    return missingOf(decoded, {var::Type, var::Versions, var::Mac, var::Ip, var::Mask, var::TcpTimeout, var::Name,
                                  var::Uart});
}

// Depends on the type, so it is meaningful only after takeSettingsAnswer.
std::optional<ByteBuffer> SettingsReading::ioRequest() const
{
    switch (kind()) {
    case ModuleKind::Db: return ioReadRequest();
    case ModuleKind::Box: return boxReadButtonRequest();
    case ModuleKind::Other: break;
    }
    return std::nullopt;
}

std::string SettingsReading::takeIoAnswer(ByteView data)
{
    const bool box = kind() == ModuleKind::Box;
    const VariableDecode decoded = decodeVariables(data, box ? Model::BOX : Model::DB);
    for (const auto& item : decoded.items) {
        const auto& v = item.value;
        // A BOX module uses the same two ids for other things: Io1Dir holds the threshold voltage
        // and Io1State a 16-bit mask of the outputs.
        if (box) {
            if (item.id == var::Io1Dir) {
                const int position = thresholdPosition(std::get<Volts>(v).raw);
                settings_.analogThreshold = std::clamp(position, 0, kThresholdSteps); // as the track bar shows it
            } else if (item.id == var::Io1State) {
                const std::uint16_t outputs = std::get<ChannelMask>(v).value;
                for (std::size_t i = 0; i < kOutputs; ++i)
                    settings_.output[i] = ((outputs >> i) & 1) != 0;
            }
            continue;
        }
        switch (item.id) {
        case var::Io1Dir: setBits(settings_.lineInput, 0, 8, std::get<LineMask>(v).value); break;
        case var::Io1State: setBits(settings_.lineState, 0, 8, std::get<LineMask>(v).value); break;
        case var::Io2Dir: setBits(settings_.lineInput, 8, 8, std::get<LineMask>(v).value); break;
        case var::Io2State: setBits(settings_.lineState, 8, 8, std::get<LineMask>(v).value); break;
        case var::Io3Dir: setBits(settings_.lineInput, 16, 3, std::get<LineMask>(v).value); break;
        case var::Io3State: setBits(settings_.lineState, 16, 3, std::get<LineMask>(v).value); break;
        default: break;
        }
    }
    if (box)
        return missingOf(decoded, {var::Io1Dir, var::Io1State});
    return missingOf(decoded, {var::Io1Dir, var::Io1State, var::Io2Dir, var::Io2State, var::Io3Dir, var::Io3State});
}

} // namespace ruvo::moduleconfig
