/*
 * Turns the raw value bytes a module or I2C device reports into the numbers and display texts of
 * its record, and formats MAC, IP and I2C addresses. The functions keep no state, and each apply
 * function changes just its own fields, so their order is free.
 */
#include "devicefields.h"

#include <cstdio>

namespace ruvo::discovery {

namespace {

std::string dotted(unsigned major, unsigned minor)
{
    return std::to_string(major) + "." + std::to_string(minor);
}

} // namespace

std::string macText(const std::array<std::uint8_t, 6>& mac)
{
    std::string out;
    char pair[4];
    for (std::size_t i = 0; i < mac.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%02X", unsigned(mac[i]));
        if (i != 0)
            out += '-';
        out += pair;
    }
    return out;
}

std::string ipText(const std::array<std::uint8_t, 4>& ip)
{
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "."
        + std::to_string(ip[3]);
}

void applyTypeValue(VRKCVarnokDevice& device, ByteView value)
{
    // Two 16-bit halves: the bytes 00 01 00 05 give type 1, subtype 5 and the text "1.5".
    device.type = readBe16(value, 0);
    device.subType = readBe16(value, 2);
    device.typeText = dotted(device.type, device.subType);
}

void applyVersionsValue(VRKCVarnokDevice& device, ByteView value)
{
    // A nonzero first byte marks the form with one byte per number: 1, 2, 3, 4 gives hardware 1.2
    // and firmware 3.4. With a zero there, 0, 2, 0, 7 gives firmware 2.7.
    if (value[0] != 0) {
        device.hwVersion = { value[0], value[1] };
        device.fwVersion = { value[2], value[3] };
        device.hwVersionText = dotted(value[0], value[1]);
        device.fwVersionText = dotted(value[2], value[3]);
    } else {
        // The older form: 16-bit major and minor firmware numbers, no hardware version.
        device.hwVersion = { 0, 0 };
        device.fwVersion = { value[1], value[3] };
        device.hwVersionText = "-.-";
        device.fwVersionText = dotted(value[1], value[3]);
    }
}

void applyMacValue(VRKCVarnokDevice& device, ByteView value)
{
    for (std::size_t i = 0; i < device.mac.size(); ++i)
        device.mac[i] = value[i];
    device.macAddress = macText(device.mac);
}

void applyNameValue(VRKCVarnokDevice& device, ByteView value)
{
    // The length is fixed, so zero bytes or padding in the value stay in the name.
    device.name.assign(reinterpret_cast<const char*>(value.data()), kNameValueSize);
}

std::array<std::uint8_t, 4> classMask(const std::array<std::uint8_t, 4>& ip)
{
    if (ip[0] < 128)
        return { 255, 0, 0, 0 };
    if (ip[0] < 192)
        return { 255, 255, 0, 0 };
    return { 255, 255, 255, 0 };
}

std::string i2cAddressText(std::uint8_t address, I2CAddressStyle style)
{
    if (style == I2CAddressStyle::Decimal)
        return std::to_string(address);
    char text[24];
    std::snprintf(text, sizeof text, "0x%02X (%u)", unsigned(address), unsigned(address));
    return text;
}

} // namespace ruvo::discovery
