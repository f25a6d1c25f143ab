#pragma once
// Reading or setting one module's settings as a sequence of steps: events in
// (connected, a frame, a datagram, the timer), actions out (connect, send,
// close, broadcast, wait). The carrier owns the sockets and the one timer; the
// sequence owns no clock, so tests drive it against the virtual module's core.
//
// Set: read the settings and the model's I/O values, compare with the file,
// write what differs with Setbench's requests and read back in one burst, and
// confirm; then an
// address or mask change by MAC address (the connection closed first, since a
// module moves only while it has none), the module found at its new address and
// read there; then, when asked, the save as user settings.
//
// A run that writes holds the module's locks (one run per module at a time):
// its address before it connects, its MAC address and any new address before
// the first write. A new address is checked before anything is written.
#include "discovery/addresscheck.h"
#include "moduleconfig/changeplan.h"
#include "moduleconfig/settingsread.h"
#include "protocol/frame.h"
#include "protocol/ports.h"
#include "targets/targets.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ruvo::moduleconfig {

struct SequenceAction {
    enum class Kind {
        Connect,       // open a TCP connection to `address`'s control port (shifted by the carrier's offset)
        Send,          // `bytes` on the open connection
        Close,         // close the connection; no event follows
        ArmTimer,      // (re)start the one timer with `ms`
        Broadcast,     // `bytes` to port 7010 out of every adapter
        SendDatagram,  // `bytes` to `address`, port 7010
        Lock,          // take the module's lock of `address`, or of the MAC address in `bytes`;
                       // lockTaken or lockRefused follows
        Note,          // a line for the user
        Finished,      // the result is final
    };
    Kind kind = Kind::Note;
    std::string address;
    ByteBuffer bytes;
    int ms = 0;
    std::string text;
    bool operator==(const SequenceAction&) const = default;
};
using SequenceActions = std::vector<SequenceAction>;

struct SequenceTimeouts {
    int connectMs = 5000;
    int answerMs = 5000;
    int settleMs = 300;       // from closing the connection to the address change
    int probeMs = 500;        // between discovery requests to the new address
    int resendEvery = 4;      // probes between two address-change datagrams
    int moveMs = 10000;       // until the module must answer at its new address
};

struct ConfigJob {
    enum class Kind { Read, Set } kind = Kind::Read;
    std::string address;
    ModuleSettings wanted;                    // Set
    std::optional<std::uint32_t> expectedType; // Set: the file's module type
    const std::map<Mac, ModuleSettings>* perModule = nullptr; // Set: fields of this module's own, by MAC
    targets::ModuleFilter filter;              // --type and --name: other modules are left out
    bool dryRun = false;
    bool save = false;
    // Set: the adapters and a discovery made just before, against which a new
    // address is checked; without it only the address itself is judged.
    const discovery::AddressContext* addressContext = nullptr;
    bool allowUnreachable = false; // a new address this computer cannot reach is taken all the same
    SequenceTimeouts timeouts;
};

struct ConfigResult {
    enum class Outcome {
        Running,
        Read,      // Read job done
        Unchanged, // nothing differed
        Planned,   // dry run: differences found, nothing written
        Changed,   // written and confirmed
        LeftOut,   // --type or --name did not match
        Refused,   // the module cannot take these settings; nothing was written
        Failed,    // not reached, no answer, or a value not confirmed
    };
    Outcome outcome = Outcome::Running;
    bool identified = false; // the first read came through
    ModuleIdentity identity;
    ModuleSettings settings;  // as first read (Read: what the document holds)
    std::vector<Difference> differences;
    QString name;             // the module's name: as read, then as confirmed after a write
    std::string address;      // where the module is at the end
    bool written = false;     // at least one value was sent
    bool saveSent = false;    // the save request went out, answered or not
    bool saved = false;
    std::string reason;       // for Refused and Failed, and why a module was left out
    // Refused for the new address (an input the user must mend); unreachableOnly:
    // the one problem was that this computer would not reach the module there.
    bool addressRefused = false;
    bool unreachableOnly = false;
};
const char* outcomeName(ConfigResult::Outcome outcome);

class ConfigSequence {
public:
    explicit ConfigSequence(ConfigJob job);

    SequenceActions start();
    SequenceActions connected();
    // A complete frame with a good checksum from the connection.
    SequenceActions frame(const protocol::Frame& frame);
    // The connection ended or could not be made; `why` for the user.
    SequenceActions connectionLost(const std::string& why);
    SequenceActions timer();
    // One datagram from port 7010 of `source`.
    SequenceActions datagram(ByteView bytes, const std::string& source);
    // The answer to a Lock action; `why` names the run that holds the module.
    SequenceActions lockTaken();
    SequenceActions lockRefused(const std::string& why);

    const ConfigResult& result() const { return result_; }
    bool finished() const { return stage_ == Stage::Done; }

private:
    enum class Stage {
        Idle,
        Locking,
        Connecting,
        ReadSettings,
        ReadIo,
        Writing,
        ReadBackSettings,
        ReadBackIo,
        Settling,
        Moving,
        ConnectingNew,
        ReadNew,
        Saving,
        Done
    };

    // What follows once every lock asked for is taken.
    enum class AfterLocks { Connect, Write, Save };

    SequenceActions afterFirstRead();
    std::string addressRefusal();
    SequenceActions lockThen(std::vector<SequenceAction> locks, AfterLocks next);
    SequenceActions writeAll();
    SequenceActions afterReadBack();
    SequenceActions startMove();
    SequenceActions afterMove();
    SequenceActions save();
    SequenceActions send(Stage next, ByteBuffer bytes);
    SequenceActions finish(ConfigResult::Outcome outcome, std::string reason = {}, bool close = true);
    std::string stageWaitText() const;

    ConfigJob job_;
    ConfigResult result_;
    Stage stage_ = Stage::Idle;
    SettingsReading reading_;
    SettingsReading readBack_;
    ChangePlan plan_;
    std::size_t pendingWrites_ = 0; // write answers still to come
    int probes_ = 0;
    bool connectionOpen_ = false;
    std::vector<SequenceAction> locks_; // still to take, in order
    AfterLocks afterLocks_ = AfterLocks::Connect;
    bool unreachableAccepted_ = false;
};

} // namespace ruvo::moduleconfig
