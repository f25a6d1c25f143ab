/*
 * Lays out the data bytes of the scanner's request datagrams; buildFrame then wraps them with a
 * function code and a transaction id.
 */
#include "requests.h"

#include "protocol/frame.h"
#include "protocol/variables.h"

namespace ruvo::discovery {

using namespace ruvo::protocol;

ByteBuffer discoveryRequest()
{
    const ByteBuffer ids { var::Type, var::Mac, var::Versions, var::Name };
    return buildFrame(fn::ReadVariables, 0, ids);
}

ByteBuffer changeIpRequest(const std::array<std::uint8_t, 6>& mac, const std::array<std::uint8_t, 4>& newIp,
    const std::array<std::uint8_t, 4>& mask)
{
    // The request is broadcast, so the MAC (6 bytes) comes first to name the module meant; address
    // and mask follow, 14 bytes in all.
    ByteBuffer data(mac.begin(), mac.end());
    data.insert(data.end(), newIp.begin(), newIp.end());
    data.insert(data.end(), mask.begin(), mask.end());
    return buildFrame(fn::ChangeIp, 1, data);
}

ByteBuffer i2cBusScanRequest()
{
    return buildFrame(fn::I2CScan, 0, {});
}

ByteBuffer i2cInformationRequest(std::uint8_t address)
{
    // Each sub-transaction: address, write count 1, register, read count.
    const ByteBuffer data {
        address, 1, var::Type, 4,
        address, 1, var::Versions, 4,
        address, 1, var::Name, static_cast<std::uint8_t>(var::NameLength),
    };
    // The three reads, 4 + 4 + 16 bytes plus one extra byte each, make the 27 of
    // kI2CInformationAnswerSize.
    return buildFrame(fn::I2CTransaction, 0, data);
}

} // namespace ruvo::discovery
