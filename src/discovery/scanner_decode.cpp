// The pure half of the scanner: frame reassembly across datagrams and the
// decoding of discovery and I2C answers into records.
#include "devicefields.h"
#include "protocol/frame.h"
#include "protocol/i2c.h"
#include "protocol/variables.h"
#include "requests.h"
#include "scanner.h"

#include <algorithm>

namespace ruvo::discovery {

using namespace ruvo::protocol;

void VRKCScanVarnokDevice::receiveUDPData(ByteView bytes, const std::string& sourceAddress, int deviceIndex)
{
    const auto dispatch = [&](const Frame& frame) {
        switch (frame.function) {
        case fn::ReadAnswer:
            receiveUDP_IPData(frame.data, sourceAddress);
            break;
        case fn::I2CScanAnswer:
            receiveUDP_I2CList(frame.data, sourceAddress);
            break;
        case fn::I2CAnswer:
            receiveUDP_I2CData(frame.data, sourceAddress, deviceIndex);
            break;
        default:
            break; // answers to requests this object never sends
        }
    };
    streams_.feed(sourceAddress, bytes, dispatch);
}

void VRKCScanVarnokDevice::receiveUDP_IPData(ByteView data, const std::string& sourceAddress)
{
    // The record being filled: variable 0x00 starts one, variable 0x15 completes it.
    std::unique_ptr<VRKCVarnokDevice> current;
    std::size_t at = 0;
    while (at < data.size()) {
        const std::uint8_t id = data[at++];
        std::size_t width = 0;
        switch (id) {
        case var::Type:
            width = kTypeValueSize;
            break;
        case var::Versions:
            width = kVersionsValueSize;
            break;
        case var::Mac:
            width = kMacValueSize;
            break;
        case var::Name:
            width = kNameValueSize;
            break;
        default:
            report(__LINE__, "receiveUDP_IPData", -1, "Unknown variable in IP Packet.", 4);
            return;
        }
        // A value cut off by the end of the answer: the answer is malformed and
        // the record it was filling is dropped.
        if (data.size() - at < width)
            return;
        const ByteView value = data.subspan(at, width);
        at += width;

        if (id == var::Type) {
            current = std::make_unique<VRKCVarnokDevice>();
            applyTypeValue(*current, value);
            continue;
        }
        // Without a record under construction there is nothing to fill.
        if (!current)
            continue;
        if (id == var::Versions) {
            applyVersionsValue(*current, value);
        } else if (id == var::Mac) {
            applyMacValue(*current, value);
        } else {
            applyNameValue(*current, value);
            current->ipAddress = sourceAddress;
            testIPAddress(sourceAddress, current->ip);
            const bool known = std::any_of(deviceList_.begin(), deviceList_.end(),
                [&](const auto& d) { return d->macAddress == current->macAddress; });
            if (!known)
                deviceList_.push_back(std::move(current));
            current.reset();
        }
    }
}

void VRKCScanVarnokDevice::receiveUDP_I2CList(ByteView data, const std::string& sourceAddress)
{
    i2cDeviceList_.clear();
    for (std::uint8_t address : data) {
        auto device = std::make_unique<VRKCVarnokDevice>();
        device->ipAddress = sourceAddress;
        testIPAddress(sourceAddress, device->ip);
        device->i2cAddress = address;
        device->i2cAddressText = i2cAddressText(address, settings_.i2cAddressStyle);
        i2cDeviceList_.push_back(std::move(device));
    }
}

void VRKCScanVarnokDevice::receiveUDP_I2CData(ByteView data, const std::string&, int deviceIndex)
{
    // Each of the three sub-transactions ends with its status byte.
    constexpr std::size_t typeStatus = 4, versionsStatus = 9, nameStatus = 26;
    if (data.size() != kI2CInformationAnswerSize || data[typeStatus] != kI2CStatusOk
        || data[versionsStatus] != kI2CStatusOk || data[nameStatus] != kI2CStatusOk)
        return;
    if (deviceIndex < 0 || static_cast<std::size_t>(deviceIndex) >= i2cDeviceList_.size())
        return;
    VRKCVarnokDevice& device = *i2cDeviceList_[static_cast<std::size_t>(deviceIndex)];
    applyTypeValue(device, data.subspan(0, kTypeValueSize));
    applyVersionsValue(device, data.subspan(versionsStatus - kVersionsValueSize, kVersionsValueSize));
    applyNameValue(device, data.subspan(versionsStatus + 1, kNameValueSize));
}

} // namespace ruvo::discovery
