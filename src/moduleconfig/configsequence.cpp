/*
 * Decides the steps of reading or setting one module as a state machine without any input or
 * output of its own. Each event method checks stage_, ignores what does not belong to it, and
 * returns the actions for the caller to carry out. A set run goes through lock, connect, read,
 * plan, further locks, write and read-back, then the move to a new address and the save where
 * these are wanted. The paths end in finish, which fills in the result. reading_ keeps the state
 * from before the writes, and readBack_ the state after them.
 */
#include "moduleconfig/configsequence.h"

#include "discovery/requests.h"
#include "moduleconfig/settingsjson.h"
#include "protocol/reassembler.h"
#include "protocol/requests.h"
#include "protocol/variable_decoder.h"

namespace ruvo::moduleconfig {

using protocol::Frame;
namespace fn = protocol::fn;
using Outcome = ConfigResult::Outcome;

const char* outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Running: return "running";
    case Outcome::Read: return "read";
    case Outcome::Unchanged: return "unchanged";
    case Outcome::Planned: return "planned";
    case Outcome::Changed: return "changed";
    case Outcome::LeftOut: return "left out";
    case Outcome::Refused: return "refused";
    case Outcome::Failed: return "failed";
    }
    return "?";
}

namespace {

SequenceAction act(SequenceAction::Kind kind)
{
    SequenceAction a;
    a.kind = kind;
    return a;
}

SequenceAction withAddress(SequenceAction::Kind kind, std::string address, ByteBuffer bytes = {})
{
    SequenceAction a = act(kind);
    a.address = std::move(address);
    a.bytes = std::move(bytes);
    return a;
}

SequenceAction withBytes(SequenceAction::Kind kind, ByteBuffer bytes)
{
    SequenceAction a = act(kind);
    a.bytes = std::move(bytes);
    return a;
}

SequenceAction arm(int ms)
{
    SequenceAction a = act(SequenceAction::Kind::ArmTimer);
    a.ms = ms;
    return a;
}

SequenceAction note(std::string text)
{
    SequenceAction a = act(SequenceAction::Kind::Note);
    a.text = std::move(text);
    return a;
}

// Whole seconds or one decimal, cut and not rounded: 2000 gives "2 s", 2500 gives "2.5 s" and 2590
// also "2.5 s".
std::string seconds(int ms)
{
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000)
        text.append(".").append(std::to_string(ms % 1000 / 100));
    return text + " s";
}

// The MAC address a discovery answer reports, when it holds one.
std::optional<Mac> macInDiscoveryAnswer(ByteView datagram)
{
    std::optional<Mac> found;
    // A datagram is complete in itself, so a fresh reassembler with room for just its bytes will
    // do. The lower limit keeps the capacity at one empty frame even for a tiny datagram.
    protocol::Reassembler reassembler(std::max<std::size_t>(datagram.size(), protocol::kFrameOverhead));
    reassembler.feed(datagram, [&](const Frame& f) {
        if (f.function != fn::ReadAnswer)
            return;
        for (const auto& item : protocol::decodeVariables(f.data, protocol::Model::DB).items)
            if (const auto* mac = std::get_if<protocol::MacAddress>(&item.value))
                found = mac->bytes;
    });
    return found;
}

} // namespace

ConfigSequence::ConfigSequence(ConfigJob job)
    : job_(std::move(job))
{
    // result_.address is where the module is to be found now; it starts as the job's address and
    // changes when the module moves.
    result_.address = job_.address;
}

SequenceActions ConfigSequence::start()
{
    // Reads and dry runs write nothing, so they hold no lock.
    if (job_.kind == ConfigJob::Kind::Set && !job_.dryRun)
        return lockThen({withAddress(SequenceAction::Kind::Lock, job_.address)}, AfterLocks::Connect);
    stage_ = Stage::Connecting;
    return {withAddress(SequenceAction::Kind::Connect, job_.address), arm(job_.timeouts.connectMs)};
}

// Takes the locks one at a time and then goes on with `next`. Calling lockTaken here hands out the
// first lock, or goes straight on when the list is empty.
SequenceActions ConfigSequence::lockThen(std::vector<SequenceAction> locks, AfterLocks next)
{
    stage_ = Stage::Locking;
    afterLocks_ = next;
    locks_ = std::move(locks);
    return lockTaken();
}

SequenceActions ConfigSequence::lockTaken()
{
    if (stage_ != Stage::Locking)
        return {};
    // With the locks MAC and new address, the first call returns the MAC lock, the second the
    // address lock, and the third finds the list empty and starts the work.
    if (!locks_.empty()) {
        SequenceAction next = std::move(locks_.front());
        locks_.erase(locks_.begin());
        return {std::move(next)};
    }
    switch (afterLocks_) {
    case AfterLocks::Connect:
        stage_ = Stage::Connecting;
        return {withAddress(SequenceAction::Kind::Connect, job_.address), arm(job_.timeouts.connectMs)};
    case AfterLocks::Write:
        return writeAll();
    case AfterLocks::Save:
        return save();
    }
    return {};
}

SequenceActions ConfigSequence::lockRefused(const std::string& why)
{
    if (stage_ != Stage::Locking)
        return {};
    // One refused lock ends the run. The locks already held are given back when the Finished
    // action is carried out.
    return finish(Outcome::Failed, why);
}

// Sets the stage before the request goes out, so that the answer is met by the right case in
// frame. The wait for the answer is limited from the same moment.
SequenceActions ConfigSequence::send(Stage next, ByteBuffer bytes)
{
    stage_ = next;
    return {withBytes(SequenceAction::Kind::Send, std::move(bytes)), arm(job_.timeouts.answerMs)};
}

SequenceActions ConfigSequence::connected()
{
    if (stage_ != Stage::Connecting && stage_ != Stage::ConnectingNew)
        return {};
    connectionOpen_ = true;
    // The same request opens both connections. The stage tells whether its answer is the first
    // read or the check at the new address.
    return send(stage_ == Stage::Connecting ? Stage::ReadSettings : Stage::ReadNew, SettingsReading::settingsRequest());
}

// Takes an answer according to the stage. Frames carry no link to their request here, just read or
// write, so the order of the answers decides what each one means. A frame of the wrong sort is
// ignored and leaves the timer running.
SequenceActions ConfigSequence::frame(const Frame& f)
{
    const bool readAnswer = f.function == fn::ReadAnswer;
    const bool writeAnswer = f.function == fn::WriteAnswer;
    switch (stage_) {
    case Stage::ReadSettings: {
        if (!readAnswer)
            return {};
        if (const std::string why = reading_.takeSettingsAnswer(f.data); !why.empty())
            return finish(Outcome::Failed, why);
        // Identity and name are stored before anything can be refused, so a later failure can
        // still say which module it was.
        result_.identified = true;
        result_.identity = reading_.identity();
        result_.name = reading_.settings().name.value_or(QString());
        // Some modules need a second read for their I/O values; when there is no such request, the
        // first answer is enough.
        if (auto request = reading_.ioRequest())
            return send(Stage::ReadIo, std::move(*request));
        return afterFirstRead();
    }
    case Stage::ReadIo:
        if (!readAnswer)
            return {};
        if (const std::string why = reading_.takeIoAnswer(f.data); !why.empty())
            return finish(Outcome::Failed, why);
        return afterFirstRead();
    case Stage::Writing:
        if (!writeAnswer)
            return {};
        // The read-back was sent together with the writes, so nothing is sent here. With two
        // writes pending, the first answer leaves 1 and the second moves on to the read-back. Each
        // answer renews the time limit.
        if (--pendingWrites_ == 0)
            stage_ = Stage::ReadBackSettings;
        return {arm(job_.timeouts.answerMs)};
    case Stage::ReadBackSettings:
        if (!readAnswer)
            return {};
        if (const std::string why = readBack_.takeSettingsAnswer(f.data); !why.empty())
            return finish(Outcome::Failed, why);
        // Asks reading_, not readBack_, because writeAll used reading_ to decide whether to send
        // the I/O request. The two must agree, or an answer would be awaited that was not asked
        // for.
        if (reading_.ioRequest()) {
            stage_ = Stage::ReadBackIo;
            return {arm(job_.timeouts.answerMs)};
        }
        return afterReadBack();
    case Stage::ReadBackIo:
        if (!readAnswer)
            return {};
        if (const std::string why = readBack_.takeIoAnswer(f.data); !why.empty())
            return finish(Outcome::Failed, why);
        return afterReadBack();
    case Stage::ReadNew: {
        if (!readAnswer)
            return {};
        SettingsReading there;
        if (const std::string why = there.takeSettingsAnswer(f.data); !why.empty())
            return finish(Outcome::Failed, "at its new address: " + why);
        // Another device may already be using the new address. Without this comparison its
        // settings could pass for those of the moved module.
        if (there.identity().mac != result_.identity.mac)
            return finish(Outcome::Failed, "at " + ipLabel(plan_.newIp) + " answers another module, "
                    + macLabel(there.identity().mac));
        ModuleSettings address;
        address.ip = plan_.newIp;
        address.mask = plan_.newMask;
        // Only address and mask are compared here; the other values were confirmed before the
        // move.
        const auto wrong = unconfirmed(address, there.settings(), true);
        if (!wrong.empty())
            return finish(Outcome::Failed, "not confirmed at the new address: " + differenceText(wrong.front()));
        SequenceActions out {note("Address and mask confirmed at " + ipLabel(plan_.newIp) + ".")};
        // The save waits for the new address to be confirmed.
        SequenceActions next = job_.save ? save() : finish(Outcome::Changed);
        out.insert(out.end(), next.begin(), next.end());
        return out;
    }
    case Stage::Saving:
        if (!writeAnswer)
            return {};
        result_.saved = true;
        {
            SequenceActions out {note("Saved as the module's user settings.")};
            // A save with no differences changes none of the running settings, so such a run still
            // ends as unchanged.
            SequenceActions done = finish(result_.written ? Outcome::Changed : Outcome::Unchanged);
            out.insert(out.end(), done.begin(), done.end());
            return out;
        }
    default:
        return {};
    }
}

// Decides what the run does once the module's state is known. A read ends here. A set run passes
// the filters, then the plan, then the address check, and each of these can end it before a lock
// is taken for writing or a byte is written.
SequenceActions ConfigSequence::afterFirstRead()
{
    const ModuleIdentity& id = reading_.identity();
    if (job_.kind == ConfigJob::Kind::Read) {
        result_.settings = documentSettings(reading_.settings(), id.type);
        return finish(Outcome::Read);
    }
    // For a set run the result keeps the settings from before the change.
    result_.settings = reading_.settings();
    const std::string name = reading_.settings().name.value_or(QString()).toStdString();
    if (!targets::passesFilters(job_.filter, id.type, name)) {
        const bool typeMissed = job_.filter.type && *job_.filter.type != id.type;
        return finish(Outcome::LeftOut, typeMissed ? "type " + typeLabel(id.type) : "name \"" + name + "\"");
    }

    ModuleSettings wanted = job_.wanted;
    if (job_.perModule) {
        // The row for this MAC address is laid over the common settings, so where both name a
        // value the row wins. A module without a row gets the common settings alone.
        if (const auto row = job_.perModule->find(id.mac); row != job_.perModule->end())
            wanted = overlay(wanted, row->second);
    }
    plan_ = planChanges(wanted, reading_, job_.expectedType);
    if (!plan_.refusal.empty())
        return finish(Outcome::Refused, plan_.refusal);
    if (plan_.moves)
        if (std::string why = addressRefusal(); !why.empty())
            return finish(Outcome::Refused, why);
    result_.differences = plan_.differences;

    SequenceActions out;
    for (const auto& d : plan_.differences)
        out.push_back(note("  " + differenceText(d)));
    if (unreachableAccepted_)
        out.push_back(note("Allowed: the module will not be reachable from here at " + ipLabel(plan_.newIp) + "."));
    // Every key the module is known by is held before the first write.
    std::vector<SequenceAction> locks {withBytes(SequenceAction::Kind::Lock,
        ByteBuffer(result_.identity.mac.begin(), result_.identity.mac.end()))};
    // The new address is locked as well, so that another run holding the same locks does not work
    // on that address during the move.
    if (plan_.moves)
        locks.push_back(withAddress(SequenceAction::Kind::Lock, ipLabel(plan_.newIp)));
    SequenceActions next;
    if (plan_.differences.empty()) {
        out.push_back(note("The module already has these settings."));
        // Its stored user settings cannot be read, and they may still differ from the
        // ones it runs with: asked to save, it saves.
        next = job_.save && !job_.dryRun ? lockThen(std::move(locks), AfterLocks::Save) : finish(Outcome::Unchanged);
    } else if (job_.dryRun) {
        next = finish(Outcome::Planned);
    } else {
        next = lockThen(std::move(locks), AfterLocks::Write);
    }
    // The notes stand before the lock or the end in the list, so the user sees the differences
    // before anything is written.
    out.insert(out.end(), next.begin(), next.end());
    return out;
}

// Returns why the new address cannot be used, or an empty text to go on. It also records the
// decision: unreachableAccepted_ later lets an unconfirmed move end as changed, and the flags in
// the result tell the caller what was wrong. Call it only for a plan that moves the module.
std::string ConfigSequence::addressRefusal()
{
    discovery::AddressChange change;
    change.mac = result_.identity.mac;
    change.current = reading_.settings().ip.value_or(Ip4 {});
    change.ip = plan_.newIp;
    change.mask = plan_.newMask;
    const discovery::AddressContext none;
    auto findings = discovery::checkAddressChange(change, job_.addressContext ? *job_.addressContext : none);
    // Without the adapters nothing tells whether this computer reaches the module.
    if (!job_.addressContext && discovery::onlyUnreachable(findings))
        findings.clear();
    if (findings.empty())
        return {};
    // The permission covers unreachability alone. Together with any other finding, the change is
    // still refused.
    if (discovery::onlyUnreachable(findings) && job_.allowUnreachable) {
        unreachableAccepted_ = true;
        return {};
    }
    result_.addressRefused = true;
    result_.unreachableOnly = discovery::onlyUnreachable(findings);
    return discovery::findingsText(findings);
}

SequenceActions ConfigSequence::writeAll()
{
    // A plan that changes only the address has no writes and therefore nothing to read back before
    // the move.
    if (plan_.writes.empty())
        return startMove();
    // The writes and the read-back go out together; the module answers them in order.
    result_.written = true;
    // For two writes to a module with I/O values, four requests go out: two writes, the settings
    // read and the I/O read. The stages Writing, ReadBackSettings and ReadBackIo then take the
    // four answers in that order.
    pendingWrites_ = plan_.writes.size();
    readBack_ = SettingsReading {};
    SequenceActions out;
    for (const auto& request : plan_.writes)
        out.push_back(withBytes(SequenceAction::Kind::Send, request));
    out.push_back(withBytes(SequenceAction::Kind::Send, SettingsReading::settingsRequest()));
    if (auto io = reading_.ioRequest())
        out.push_back(withBytes(SequenceAction::Kind::Send, std::move(*io)));
    out.push_back(arm(job_.timeouts.answerMs));
    stage_ = Stage::Writing;
    return out;
}

// Compares all settings with the expected state, and goes on to the move or the save only if they
// agree. A value that was not taken therefore does not end up in the stored user settings.
SequenceActions ConfigSequence::afterReadBack()
{
    const auto wrong = readBackMismatches(reading_.settings(), plan_.wanted, readBack_.settings());
    if (!wrong.empty()) {
        std::string text = "not confirmed by the read-back:";
        for (const auto& m : wrong)
            text.append(" ").append(mismatchText(m)).append(";");
        // Removes the semicolon after the last mismatch.
        text.pop_back();
        return finish(Outcome::Failed, text);
    }
    result_.name = readBack_.settings().name.value_or(result_.name);
    SequenceActions out {note("Written and read back: every value confirmed.")};
    // The move comes before the save; when there is one, the save follows from the ReadNew stage.
    SequenceActions next = plan_.moves ? startMove() : job_.save ? save() : finish(Outcome::Changed);
    out.insert(out.end(), next.begin(), next.end());
    return out;
}

SequenceActions ConfigSequence::startMove()
{
    // The module takes a new address only while no TCP connection to it is open.
    connectionOpen_ = false;
    stage_ = Stage::Settling;
    result_.written = true;
    return {act(SequenceAction::Kind::Close),
        note("Changing the address to " + ipLabel(plan_.newIp) + " (mask " + ipLabel(plan_.newMask)
            + ") by MAC address."),
        arm(job_.timeouts.settleMs)};
}

// Reached when the module has answered from its new address. From here on the result and the
// messages name that address.
SequenceActions ConfigSequence::afterMove()
{
    result_.address = ipLabel(plan_.newIp);
    stage_ = Stage::ConnectingNew;
    return {note("Found at " + result_.address + "."), withAddress(SequenceAction::Kind::Connect, result_.address),
        arm(job_.timeouts.connectMs)};
}

SequenceActions ConfigSequence::save()
{
    // Kept apart from saved, which is set by the answer: when the answer is missing, the request
    // may still have been carried out.
    result_.saveSent = true;
    return send(Stage::Saving, protocol::saveUserSettingsRequest());
}

// A timeout is a failure in most stages, but part of the plan in two: it ends the pause after
// closing, and it paces the search for the moved module.
SequenceActions ConfigSequence::timer()
{
    const std::string newIp = ipLabel(plan_.newIp);
    switch (stage_) {
    case Stage::Settling:
        stage_ = Stage::Moving;
        probes_ = 0;
        return {withBytes(SequenceAction::Kind::Broadcast, plan_.addressChange),
            withAddress(SequenceAction::Kind::SendDatagram, newIp, discovery::discoveryRequest()),
            arm(job_.timeouts.probeMs)};
    case Stage::Moving: {
        ++probes_;
        // The time is counted in probe intervals: with probeMs 500 and moveMs 10000, the 20th
        // timeout ends the search. The accepted case must be tested first, or the test below would
        // report it as a failure.
        if (probes_ * job_.timeouts.probeMs >= job_.timeouts.moveMs && unreachableAccepted_) {
            // As the user accepted: this computer cannot confirm the move.
            result_.address = newIp;
            SequenceActions out {note("Address change sent; " + newIp
                + " is not reachable from here, so the move is not confirmed"
                + (job_.save ? " and the settings are not saved." : "."))};
            SequenceActions done = finish(Outcome::Changed);
            out.insert(out.end(), done.begin(), done.end());
            return out;
        }
        if (probes_ * job_.timeouts.probeMs >= job_.timeouts.moveMs)
            return finish(Outcome::Failed, "not found at its new address " + newIp + " within "
                    + seconds(job_.timeouts.moveMs)
                    + " (a module changes its address only while no TCP connection to it is open)",
                false);
        SequenceActions out;
        // A broadcast can get lost, so it is repeated now and then while each timeout sends a new
        // probe. With resendEvery 4 it goes out again on timeouts 4 and 8. The value must not be
        // 0, as it is a divisor.
        if (probes_ % job_.timeouts.resendEvery == 0)
            out.push_back(withBytes(SequenceAction::Kind::Broadcast, plan_.addressChange));
        out.push_back(withAddress(SequenceAction::Kind::SendDatagram, newIp, discovery::discoveryRequest()));
        out.push_back(arm(job_.timeouts.probeMs));
        return out;
    }
    case Stage::Idle:
    case Stage::Done:
        return {};
    default:
        return finish(Outcome::Failed, stageWaitText());
    }
}

// Tells the two waits apart by stage. It must be called before finish, which sets the stage to
// Done.
std::string ConfigSequence::stageWaitText() const
{
    if (stage_ == Stage::Connecting || stage_ == Stage::ConnectingNew)
        return "no connection to " + result_.address + ":" + std::to_string(kControlPort) + " within "
            + seconds(job_.timeouts.connectMs);
    return "no answer from the module within " + seconds(job_.timeouts.answerMs);
}

// Accepts an answer only during the search, from the new address and with the MAC address of the
// module that was read. Late or foreign answers are ignored and the timer goes on.
SequenceActions ConfigSequence::datagram(ByteView bytes, const std::string& source)
{
    if (stage_ != Stage::Moving || source != ipLabel(plan_.newIp))
        return {};
    const auto mac = macInDiscoveryAnswer(bytes);
    if (!mac || *mac != result_.identity.mac)
        return {};
    return afterMove();
}

SequenceActions ConfigSequence::connectionLost(const std::string& why)
{
    // While the module is moving the connection is closed on purpose, so its loss means nothing
    // there. In the other active stages the run depends on it and fails.
    switch (stage_) {
    case Stage::Idle:
    case Stage::Settling:
    case Stage::Moving:
    case Stage::Done:
        return {};
    default:
        connectionOpen_ = false;
        // The connection is already gone, so finish is told not to ask for a close.
        return finish(Outcome::Failed, why, false);
    }
}

// The single way to end a run: it sets outcome and reason, and puts Finished last so that the
// connection is closed before the locks are released. In stage Done later events return no
// actions, so Finished is not sent twice.
SequenceActions ConfigSequence::finish(Outcome outcome, std::string reason, bool close)
{
    SequenceActions out;
    if (close && connectionOpen_)
        out.push_back(act(SequenceAction::Kind::Close));
    connectionOpen_ = false;
    stage_ = Stage::Done;
    result_.outcome = outcome;
    result_.reason = std::move(reason);
    out.push_back(act(SequenceAction::Kind::Finished));
    return out;
}

} // namespace ruvo::moduleconfig
