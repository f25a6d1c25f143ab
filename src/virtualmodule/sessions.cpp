#include "sessions.h"

#include "fault_shaping.h"

namespace ruvo::vmod {

using namespace ruvo::protocol;

FramedSession::FramedSession(VirtualModule& module, Port port)
    : module_(module)
    , port_(port)
    // Frames too long for the buffer are counted off and skipped; the empty I2C scan request is kept.
    , reassembler_(Reassembler::kDefaultCapacity, true)
{
}

StreamActions FramedSession::feed(ByteView bytes)
{
    StreamActions actions;
    if (closed_ || hung_)
        return actions;
    if (!module_.available()) {
        closed_ = true;
        actions.push_back(StreamAction::close());
        return actions;
    }
    std::vector<Frame> frames = reassembler_.feed(bytes);
    for (const Frame& f : frames) {
        VirtualModule::Outcome o = module_.handleFrame(f, port_);
        StreamActions shaped = shapeForStream(module_.faults(), o.frames);
        actions.insert(actions.end(), shaped.begin(), shaped.end());
        const Next next = o.restart ? Next::Close : after(f);
        if (next == Next::Close) {
            closed_ = true;
            actions.push_back(StreamAction::close());
            break; // what followed the request is lost with the connection
        }
        if (next == Next::Hang) {
            hung_ = true;
            break; // the module takes nothing more on this connection
        }
    }
    return actions;
}

// Blocks are counted per connection: a new connection is answered again.
FramedSession::Next FlashSession::after(const Frame& request)
{
    if (request.function != fn::FlashBlock)
        return Next::Go;
    ++blocks_;
    const auto& drop = module_.faults().dropAfterBlocks;
    if (drop && blocks_ >= *drop)
        return Next::Close;
    const auto& hang = module_.faults().hangAfterBlocks;
    if (hang && blocks_ >= *hang)
        return Next::Hang;
    return Next::Go;
}

StreamActions UartSession::feed(ByteView bytes)
{
    if (!module_.config().uartEcho || bytes.empty())
        return {};
    return { StreamAction::write(ByteBuffer(bytes.begin(), bytes.end())) };
}

std::unique_ptr<Session> makeSession(TcpService service, VirtualModule& module)
{
    switch (service) {
    case TcpService::Control: return std::make_unique<ControlSession>(module);
    case TcpService::Flash: return std::make_unique<FlashSession>(module);
    case TcpService::Uart: return std::make_unique<UartSession>(module);
    }
    return nullptr;
}

} // namespace ruvo::vmod
