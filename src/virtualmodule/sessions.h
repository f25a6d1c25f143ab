#pragma once
// One TCP connection to a virtual module: bytes in, actions out. The control
// and flash sessions cut frames out of the stream; the UART session passes
// bytes through its loop-back plug.
#include "actions.h"
#include "protocol/reassembler.h"
#include "virtual_module.h"

#include <memory>

namespace ruvo::vmod {

class Session {
public:
    virtual ~Session() = default;
    virtual StreamActions feed(ByteView bytes) = 0;
};

class FramedSession : public Session {
public:
    FramedSession(VirtualModule& module, Port port);
    StreamActions feed(ByteView bytes) override;

protected:
    enum class Next { Go, Close, Hang };
    // Hook for the flash session's block counter; called after each answered frame.
    virtual Next after(const protocol::Frame&) { return Next::Go; }

    VirtualModule& module_;

private:
    Port port_;
    protocol::Reassembler reassembler_;
    bool closed_ = false;
    bool hung_ = false; // takes bytes, answers nothing
};

class ControlSession : public FramedSession {
public:
    explicit ControlSession(VirtualModule& module) : FramedSession(module, Port::Control) { }
};

class FlashSession : public FramedSession {
public:
    explicit FlashSession(VirtualModule& module) : FramedSession(module, Port::Flash) { }

protected:
    Next after(const protocol::Frame& request) override;

private:
    int blocks_ = 0;
};

class UartSession : public Session {
public:
    explicit UartSession(VirtualModule& module) : module_(module) { }
    StreamActions feed(ByteView bytes) override;

private:
    VirtualModule& module_;
};

enum class TcpService { Control, Flash, Uart };
std::unique_ptr<Session> makeSession(TcpService service, VirtualModule& module);

} // namespace ruvo::vmod
