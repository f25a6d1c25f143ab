#pragma once
// The network scanner of both programs: finds modules by a broadcast out of
// every local IPv4 interface, lists the local adapters, pings an address,
// changes a module's address by its MAC address and lists the I2C devices
// behind a module. The decoding of answers is pure (receive* below); the
// socket calls are a thin layer around it and block for bounded times.
#include "common/core/bytes.h"
#include "netinterfaces.h"
#include "presence.h"
#include "records.h"
#include "reportsink.h"
#include "scannersettings.h"
#include "sourcestreams.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::discovery {

// What became of a discovery request to one address.
enum class AddressedRequest { Sent, NotAnAddress, Broadcast, NotSent };

class VRKCScanVarnokDevice {
public:
    using DeviceList = std::vector<std::unique_ptr<VRKCVarnokDevice>>;
    using BoardList = std::vector<std::unique_ptr<VRKCNetBoard>>;

    // `waitTime`: how long each interface's exchange waits for answers, in ms.
    explicit VRKCScanVarnokDevice(int waitTime, ScannerSettings settings = ScannerSettings::reflasher());
    VRKCScanVarnokDevice(const VRKCScanVarnokDevice&) = delete;
    VRKCScanVarnokDevice& operator=(const VRKCScanVarnokDevice&) = delete;

    // Discovery: empties deviceList, broadcasts the request on every qualifying
    // interface and lists every module that answered in time. False when the
    // request could not be sent on some interface (what came before is kept).
    bool scanVarnokDevice();
    // Discovery of the module at `address` alone: empties deviceList, sends the
    // request to that address only (never as a broadcast, so a module behind a
    // router is reached too) and lists what answers within the wait. Sent, or
    // why nothing was sent: the system refuses a broadcast address.
    AddressedRequest scanVarnokDeviceAt(const std::string& address);
    // Sends `data` once out of every qualifying interface, each followed by the
    // wait and the reading of answers.
    bool sendBroadcast(ByteView data);
    // One interface: bind to `localAddress`, broadcast, wait, read the answers.
    bool sendBroadcast_Add(const std::array<std::uint8_t, 4>& localAddress, ByteView data);

    // Local adapters, one record per IPv4 address of an adapter that is up.
    bool scanNetworkBoard();
    // Fills boardList from an interface list (scanNetworkBoard's second half).
    bool fillBoardList(const std::vector<InterfaceAddress>& addresses);

    // The presence check, blocking: one ICMP echo, true when any reply came back
    // within 1,000 ms; without an echo socket a TCP connection to the module's
    // port, true when it was made or refused within 2,000 ms.
    bool testPing(const std::string& address);

    // Broadcasts the address change for `device` with `board`'s class mask.
    bool changeIPAdd(const VRKCVarnokDevice& device, const VRKCNetBoard& board, const std::string& newAddress);

    // Bus scan of the module at `moduleAddress`, then type, versions and name
    // of every device found. Always true; i2cDeviceList holds the result.
    bool scanI2CDevice(const std::string& moduleAddress);

    // The stream decoder: reassembles frames across a sender's datagrams and
    // dispatches each good frame by function code. `deviceIndex` is the I2C record that a
    // 0x0008 answer fills, -1 when none.
    void receiveUDPData(ByteView bytes, const std::string& sourceAddress, int deviceIndex);
    // Data of a 0x0023 answer: appends the modules it describes to deviceList.
    void receiveUDP_IPData(ByteView data, const std::string& sourceAddress);
    // Data of a 0x0006 answer: replaces i2cDeviceList by one record per address.
    void receiveUDP_I2CList(ByteView data, const std::string& sourceAddress);
    // Data of a 0x0008 answer to the information request: fills record `deviceIndex`.
    void receiveUDP_I2CData(ByteView data, const std::string& sourceAddress, int deviceIndex);

    // Dotted IPv4 text into four bytes, first number first.
    static bool testIPAddress(std::string_view text, std::array<std::uint8_t, 4>& destination);

    // Takes over the modules (or I2C devices) another scanner found, in place of
    // this one's: a scan run on a worker's scanner hands its result over this way.
    void takeDevicesOf(VRKCScanVarnokDevice& other) { deviceList_ = std::move(other.deviceList_); }
    void takeI2CDevicesOf(VRKCScanVarnokDevice& other) { i2cDeviceList_ = std::move(other.i2cDeviceList_); }

    const DeviceList& deviceList() const { return deviceList_; }
    const DeviceList& i2cDeviceList() const { return i2cDeviceList_; }
    const BoardList& boardList() const { return boardList_; }
    int waitTime() const { return waitTime_; }
    const ScannerSettings& settings() const { return settings_; }

    // The wait after one interface's datagram: decodes every answer that reaches
    // `socket` (a bound, non-blocking UDP socket) within `waitMs`.
    void receiveAnswers(int socket, int waitMs);

    void setReportSink(ReportSink sink) { report_ = std::move(sink); }
    const ReportSink& reportSink() const { return report_; }
    void setPingSocket(PingSocket mode) { presence_.echo = mode; }
    // The TCP port of the presence check without echo (the control port; loopback tries shift it).
    void setPresencePort(int port) { presence_.tcpPort = port; }
    // Bytes held of frames still being reassembled.
    std::size_t pendingFrameBytes() const { return streams_.pendingBytes(); }

private:
    bool sendFromInterface(const InterfaceAddress& entry, ByteView data);
    void report(int line, const char* function, int level, const std::string& message, int outputs = 255) const;

    int waitTime_;
    ScannerSettings settings_;
    PresenceSettings presence_;
    // Unfinished frames per sender; they survive from one datagram, interface
    // and scan to the next until the frame completes.
    SourceStreams streams_;
    DeviceList deviceList_;
    DeviceList i2cDeviceList_;
    BoardList boardList_;
    ReportSink report_ = reportToReporter;
};

} // namespace ruvo::discovery
