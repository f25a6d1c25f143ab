// Arbitrary bytes on every port of a virtual module: datagrams on 7010, streams
// in arbitrary chunks on 8010, 8004 and 8000, with time moving on between them.
// Nothing may crash, read out of bounds, or leave a session that never answers.
#include "protocol/frame.h"
#include "virtualmodule/sessions.h"

#include <cstdlib>

using namespace ruvo;
using namespace ruvo::vmod;

namespace {

ModuleConfig fuzzModule(std::uint8_t selector)
{
    ModuleConfig c;
    c.flashSize = 4096;
    c.flashMs = 50;
    c.restartMs = 20;
    c.type = (selector & 0x40) ? 0x00080002 : 0x00010002;
    I2CDeviceConfig d;
    d.storeSize = 1024;
    d.flashMs = 30;
    c.i2cDevices.push_back(d);
    d.address = 0x51;
    c.i2cDevices.push_back(d);
    // Some runs with faults on, so their paths are fuzzed too.
    c.faults.split = (selector & 0x01) != 0;
    c.faults.doubled = (selector & 0x02) != 0;
    c.faults.unknownVariable = (selector & 0x04) != 0;
    c.faults.i2cCorrupt = (selector & 0x08) != 0;
    if (selector & 0x10)
        c.faults.dropAfterBlocks = 3;
    if (selector & 0x20)
        c.faults.lateMs = 5;
    if (selector & 0x80) {
        c.faults.hangAfterBlocks = 2;
        c.faults.reorder = true;
    }
    return c;
}

void checkActions(const StreamActions& actions)
{
    for (const StreamAction& a : actions)
        if (a.kind == StreamAction::Kind::Write && a.bytes.size() > 2 * (65535 + 8))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    std::int64_t now = 0;
    VirtualModule module(fuzzModule(data[0]), [&now] { return now; });
    std::unique_ptr<Session> sessions[3] = { makeSession(TcpService::Control, module),
                                             makeSession(TcpService::Flash, module),
                                             makeSession(TcpService::Uart, module) };
    std::size_t pos = 1;
    while (pos < size) {
        // Control byte: bits 0-1 pick the port, bit 2 wraps the chunk as a valid frame
        // (function code from its first byte) so the checksum does not hide the handlers,
        // bits 3-7 the chunk length.
        const std::uint8_t control = data[pos++];
        const std::size_t take = std::min<std::size_t>(1 + (control >> 3) * 5, size - pos);
        ByteBuffer wrapped;
        ByteView chunk(data + pos, take);
        if ((control & 4) != 0 && !chunk.empty()) {
            static constexpr std::uint16_t functions[] = { 0x0005, 0x0007, 0x0021, 0x0022, 0x002A,
                                                           0x0031, 0x0032, 0x003A, 0x0009, 0x0033 };
            wrapped = protocol::buildFrame(functions[chunk[0] % std::size(functions)], 0, chunk.subspan(1));
            chunk = wrapped;
        }
        pos += take;
        switch (control & 3) {
        case 0:
            for (const OutDatagram& d : module.handleDatagram(chunk))
                if (d.bytes.size() > 2 * (65535 + 8))
                    std::abort();
            break;
        default:
            checkActions(sessions[(control & 3) - 1]->feed(chunk));
            break;
        }
        now += control & 0x1F;
        module.takeLog();
        module.takeAddressMove();
    }
    // After any input the module answers a fresh, well-formed request once it is available.
    now += 100000;
    ControlSession fresh(module);
    const ByteBuffer request = protocol::buildFrame(protocol::fn::ReadVariables, 0, ByteBuffer { 0x00 });
    bool answered = false;
    for (const StreamAction& a : fresh.feed(request))
        answered = answered || a.kind == StreamAction::Kind::Write;
    if (!answered)
        std::abort();
    (void)module.webEntry("/hex.hex");
    return 0;
}
