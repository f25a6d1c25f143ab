// The read-or-set sequence against the virtual module's core: the connection,
// the port 7010 datagrams and the timer are carried out in the test, so every
// path runs without sockets, the address change included.
#include "moduleconfig/configsequence.h"

#include "protocol/frame.h"
#include "protocol/reassembler.h"
#include "protocol/requests.h"
#include "virtualmodule/virtual_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

using namespace ruvo;
using namespace ruvo::moduleconfig;
using Outcome = ConfigResult::Outcome;

namespace {

// Stands in for everything around the sequence: it carries out the actions the sequence returns on
// a virtual module and queues what comes of them as events. Time is a counter that moves when a
// timer fires, so waits of seconds cost nothing and come out exact.
class World {
public:
    // The module reads the time through this object's address, so a World must stay where it was
    // built.
    explicit World(const vmod::ModuleConfig& config)
        : module(config, [this] { return nowMs; })
    {
    }

    // Runs one job to its end. The module, the clock and the recorded frames, notes, locks and
    // broadcasts carry over to the next run, so a test that counts them per run clears them in
    // between.
    ConfigResult run(ConfigJob job)
    {
        // The address is taken at the time of the run, so a job without one still finds the module
        // after it has moved.
        if (job.address.empty())
            job.address = vmod::ipText(module.address());
        sequence.emplace(std::move(job));
        carry(sequence->start());
        while (!sequence->finished()) {
            // Queued events go before the timer: an answer that is on its way is delivered before
            // any timeout can fire.
            if (!events.empty()) {
                auto next = std::move(events.front());
                events.pop_front();
                next();
            } else if (timerMs) {
                nowMs += *timerMs;
                // Cleared before the call, because the sequence may arm the timer again in its
                // reply, and clearing afterwards would lose that new timer.
                timerMs.reset();
                carry(sequence->timer());
            } else {
                // With no event and no timer nothing could ever finish the sequence, so the test
                // fails here and does not loop forever.
                ADD_FAILURE() << "the sequence waits for nothing";
                break;
            }
        }
        return sequence->result();
    }

    vmod::VirtualModule module;
    std::int64_t nowMs = 1000;
    bool answersControl = true;         // false: the main port takes requests and never answers
    bool refuseConnections = false;
    // Runs after the module has handled the request and before its answer is queued, so a test can
    // also use it to alter the module between a write and the read-back.
    std::function<void(ByteBuffer&)> answerHook; // may change an answer's bytes
    std::vector<ByteBuffer> sentFrames;
    std::vector<std::string> notes;
    int broadcasts = 0;
    // Every lock the sequence took (an address or a MAC address) and how many frames had gone out by then.
    std::vector<std::pair<std::string, std::size_t>> locks;
    std::string heldElsewhere;      // this lock is refused
    bool answersAtNewAddress = true; // false: nothing of this computer reaches the moved module
    std::optional<vmod::VirtualModule> other; // another module, answering discovery at its own address
    std::optional<std::int64_t> changeSentMs; // when the address change first went out
    std::int64_t finishedMs = 0;

    void addOther(const vmod::ModuleConfig& config) { other.emplace(config, [this] { return nowMs; }); }

private:
    // Carries out the actions in their order. Replies go into the queue and do not call the
    // sequence from inside this loop, so it is not entered again while its actions are still being
    // worked through.
    void carry(const SequenceActions& actions)
    {
        for (const auto& a : actions) {
            switch (a.kind) {
            case SequenceAction::Kind::Connect:
                // The address is compared with the module's present one: once the module has
                // moved, a connection to the old address is refused.
                if (refuseConnections || a.address != vmod::ipText(module.address()))
                    events.push_back([this] { carry(sequence->connectionLost("Connection refused")); });
                else
                    events.push_back([this] {
                        open = true;
                        module.connectionOpened();
                        carry(sequence->connected());
                    });
                break;
            case SequenceAction::Kind::Send: {
                sentFrames.push_back(a.bytes);
                const auto request = protocol::parseFrame(a.bytes);
                ASSERT_TRUE(request);
                // The frame is already recorded, but the module does not see it: the sequence is
                // left with its timer.
                if (!answersControl)
                    break;
                // A copy of the answer, since the hook may change its bytes.
                for (ByteBuffer answer : module.handleFrame(*request, vmod::Port::Control).frames) {
                    if (answerHook)
                        answerHook(answer);
                    // A fresh reassembler for each answer keeps leftover bytes of one from running
                    // into the next; each complete frame becomes an event of its own.
                    protocol::Reassembler reassembler(65000, true);
                    for (const auto& f : reassembler.feed(answer))
                        events.push_back([this, f] { carry(sequence->frame(f)); });
                }
                break;
            }
            case SequenceAction::Kind::Close:
                // A refused connection was never opened at the module, so closing it must not be
                // reported there.
                if (open) {
                    open = false;
                    module.connectionClosed();
                }
                break;
            case SequenceAction::Kind::ArmTimer:
                // There is one timer: arming it again replaces the time that was pending.
                timerMs = a.ms;
                break;
            case SequenceAction::Kind::Broadcast:
                ++broadcasts;
                // The change may be sent several times; the wait is measured from the first.
                if (!changeSentMs)
                    changeSentMs = nowMs;
                module.handleDatagram(a.bytes);
                break;
            case SequenceAction::Kind::SendDatagram:
                // The other module answers first, so that its answer is the one that could mislead.
                for (vmod::VirtualModule* to : {other ? &*other : nullptr, &module}) {
                    // Unlike a broadcast, a datagram reaches a module just when it is sent to that
                    // module's present address. The flag silences the module under test and leaves
                    // the other one answering.
                    if (!to || a.address != vmod::ipText(to->address()) || (to == &module && !answersAtNewAddress))
                        continue;
                    for (const auto& d : to->handleDatagram(a.bytes))
                        events.push_back([this, d, from = a.address] { carry(sequence->datagram(d.bytes, from)); });
                }
                break;
            case SequenceAction::Kind::Note:
                notes.push_back(a.text);
                break;
            case SequenceAction::Kind::Lock: {
                Mac mac {};
                // A lock without an address names a MAC address in its bytes. The copy is bounded
                // by both lengths, so a short buffer leaves zeros and is not read past its end.
                std::copy_n(a.bytes.begin(), std::min(a.bytes.size(), mac.size()), mac.begin());
                const std::string key = a.address.empty() ? macLabel(mac) : a.address;
                // The number of frames sent so far shows whether a lock came before connecting
                // (0), or after the two reads and before the first write (2).
                locks.emplace_back(key, sentFrames.size());
                if (key == heldElsewhere)
                    events.push_back([this] { carry(sequence->lockRefused("in use by reflasher (PID 42)")); });
                else
                    events.push_back([this] { carry(sequence->lockTaken()); });
                break;
            }
            case SequenceAction::Kind::Finished:
                finishedMs = nowMs;
                // A Close must have come before Finished, or the module would still count a
                // connection.
                EXPECT_FALSE(open) << "the connection is left open";
                break;
            }
        }
    }

    std::optional<ConfigSequence> sequence;
    std::deque<std::function<void()>> events;
    std::optional<int> timerMs;
    // Tracks the sequence's own connection. A test that calls connectionOpened on the module
    // itself leaves this false, so no Close takes that connection away again.
    bool open = false;
};

vmod::ModuleConfig dbConfig()
{
    vmod::ModuleConfig c;
    c.name = "RUVO-100";
    c.tcpTimeout = 60;
    return c;
}

vmod::ModuleConfig boxConfig()
{
    vmod::ModuleConfig c;
    c.ip = {10, 16, 0, 7};
    // The upper half is the number before the dot and the lower half the one after it: 8.2.
    c.type = 0x00080002;
    return c;
}

// The address stays empty, so World::run fills in the module's own.
ConfigJob setJob(ModuleSettings wanted)
{
    ConfigJob job;
    job.kind = ConfigJob::Kind::Set;
    job.wanted = std::move(wanted);
    return job;
}

// Reads the module through a second sequence, as an independent read would.
ModuleSettings readBack(World& world)
{
    ConfigJob job;
    job.address = vmod::ipText(world.module.address());
    return world.run(job).settings;
}

} // namespace

TEST(ConfigSequence, ReadsEverySettingOfEachModel)
{
    World db(dbConfig());
    ConfigJob read;
    const ConfigResult r = db.run(read);
    ASSERT_EQ(r.outcome, Outcome::Read) << r.reason;
    EXPECT_EQ(r.identity.mac, (Mac {0x02, 0x52, 192, 168, 16, 100}));
    EXPECT_EQ(r.identity.type, 0x00010002u);
    EXPECT_EQ(r.settings.name, QStringLiteral("RUVO-100"));
    EXPECT_EQ(r.settings.tcpTimeout, 60);
    EXPECT_EQ(r.settings.baudIndex, 5);
    EXPECT_EQ(r.settings.lineInput[18], true); // the virtual module's lines are inputs
    EXPECT_FALSE(r.settings.lineState[18]);    // so the document holds no state for them
    EXPECT_EQ(db.sentFrames.size(), 2u);       // "read actual settings", then the I/O read

    World box(boxConfig());
    const ConfigResult b = box.run(read);
    ASSERT_EQ(b.outcome, Outcome::Read) << b.reason;
    // The threshold is counted in tenths of a volt.
    EXPECT_EQ(b.settings.analogThreshold, 20); // 2.0 V
    EXPECT_EQ(b.settings.output[15], false);
    EXPECT_FALSE(b.settings.lineInput[0]);
}

TEST(ConfigSequence, SetWritesConfirmsAndChangesNothingElse)
{
    World world(dbConfig());
    const ModuleSettings before = readBack(world);
    ModuleSettings wanted;
    wanted.name = QStringLiteral("Hall1-Pump");
    wanted.tcpTimeout = 120;
    wanted.mask = Ip4 {255, 255, 255, 0}; // as it is: no move
    world.sentFrames.clear();
    const ConfigResult r = world.run(setJob(wanted));
    ASSERT_EQ(r.outcome, Outcome::Changed) << r.reason;
    EXPECT_EQ(r.differences.size(), 2u);
    EXPECT_EQ(world.sentFrames.size(), 2u + 2u + 2u); // read, two writes, read back
    EXPECT_EQ(world.broadcasts, 0);
    EXPECT_FALSE(r.saved);
    // The whole settings are compared with those from before the run, so a write that disturbed
    // any other value would show here too.
    ModuleSettings expected = before;
    expected.name = wanted.name;
    expected.tcpTimeout = 120;
    EXPECT_EQ(readBack(world), expected);

    // The same file again: nothing differs, nothing is written.
    world.sentFrames.clear();
    EXPECT_EQ(world.run(setJob(wanted)).outcome, Outcome::Unchanged);
    EXPECT_EQ(world.sentFrames.size(), 2u);
}

TEST(ConfigSequence, SaveIsSentWhenAskedAndTheOutcomeSaysWhetherAnythingWasWritten)
{
    World world(dbConfig());
    ModuleSettings wanted;
    wanted.tcpTimeout = 90;
    ConfigJob job = setJob(wanted);
    job.save = true;
    const ConfigResult changed = world.run(job);
    ASSERT_EQ(changed.outcome, Outcome::Changed) << changed.reason;
    EXPECT_TRUE(changed.saved);
    EXPECT_EQ(world.sentFrames.back(), protocol::saveUserSettingsRequest());

    // Run again, nothing differs: nothing is written, but the module is saved all the
    // same (what it has stored cannot be read), and it counts as unchanged.
    world.sentFrames.clear();
    world.notes.clear();
    world.locks.clear();
    const ConfigResult again = world.run(job);
    EXPECT_EQ(again.outcome, Outcome::Unchanged) << again.reason;
    EXPECT_TRUE(again.saved);
    // Saving alone does not count as written; that flag stands for changed settings.
    EXPECT_FALSE(again.written);
    EXPECT_EQ(world.sentFrames.size(), 3u); // the two reads and the save
    EXPECT_EQ(world.sentFrames.back(), protocol::saveUserSettingsRequest());
    const std::vector<std::string> notes {"The module already has these settings.", "Saved as the module's user settings."};
    EXPECT_EQ(world.notes, notes);
    // The save writes: the module is held by its MAC address too before it.
    ASSERT_EQ(world.locks.size(), 2u);
    EXPECT_EQ(world.locks[1], (std::pair<std::string, std::size_t> {"02-52-C0-A8-10-64", 2}));
}

// One request carries the baud rate with the flow control, another the threshold
// with every output: what the file leaves out goes in them as the module has it.
TEST(ConfigSequence, AWriteKeepsTheValuesItCarriesThatTheFileDoesNotName)
{
    vmod::ModuleConfig flowOn = dbConfig();
    flowOn.uart = 0x85; // 115200 bit/s with flow control
    vmod::ModuleConfig box = boxConfig();
    // The upper 16 bits are whole volts and the lower 16 the fraction: 3 + 0x8000 / 0x10000 = 3.5.
    box.boxThreshold = 0x00038000; // 3.5 V
    box.boxOutputs = 0x0005;       // outputs 1 and 3 on
    ModuleSettings baudOnly;
    baudOnly.baudIndex = 3;
    ModuleSettings outputOnly;
    outputOnly.output[1] = true;
    const struct {
        const char* what;
        vmod::ModuleConfig module;
        ModuleSettings wanted;
    } cases[] = {{"baud rate", flowOn, baudOnly}, {"output 2", box, outputOnly}};
    for (const auto& c : cases) {
        World world(c.module);
        const ModuleSettings before = readBack(world);
        const ConfigResult r = world.run(setJob(c.wanted));
        ASSERT_EQ(r.outcome, Outcome::Changed) << c.what << ": " << r.reason;
        // Values that just travel along in the request are not differences: one setting was asked
        // for, so one is listed.
        EXPECT_EQ(r.differences.size(), 1u) << c.what;
        // Had the request been filled from the file alone, flow control would now be off, or
        // outputs 1 and 3 with the threshold lost.
        EXPECT_EQ(readBack(world), overlay(before, c.wanted)) << c.what;
    }
}

TEST(ConfigSequence, ASettingTheReadBackShowsWrongFailsTheRunNamingIt)
{
    vmod::ModuleConfig flowLost = dbConfig();
    flowLost.uart = 0x85;           // 115200 bit/s with flow control
    flowLost.faults.flowOff = true; // each UART write turns it off
    ModuleSettings baudOnly;
    baudOnly.baudIndex = 3;
    ModuleSettings flowNamed = baudOnly;
    flowNamed.flowControl = true;
    // Both rows change the baud rate and lose flow control on the way. Naming flow control adds no
    // write, as the module already has it on, but it changes the wording: the remark about the
    // file goes away.
    const struct {
        ModuleSettings wanted;
        const char* reason;
    } cases[] = {
        {baudOnly, "not confirmed by the read-back: flowControl is false, not true (the file does not name it)"},
        {flowNamed, "not confirmed by the read-back: flowControl is false, not true"},
    };
    for (const auto& c : cases) {
        World world(flowLost);
        const ConfigResult r = world.run(setJob(c.wanted));
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_EQ(r.reason, c.reason);
        // A failed run still reports that it wrote, since the module may no longer be as it was.
        EXPECT_TRUE(r.written);
    }
}

TEST(ConfigSequence, DryRunComparesAndWritesNothing)
{
    World world(boxConfig());
    ModuleSettings wanted;
    wanted.analogThreshold = 35;
    wanted.output[0] = true;
    ConfigJob job = setJob(wanted);
    job.dryRun = true;
    const ConfigResult r = world.run(job);
    EXPECT_EQ(r.outcome, Outcome::Planned);
    const std::vector<Difference> expected {{"analogThreshold", "2.0", "3.5"}, {"outputs.1.state", "false", "true"}};
    EXPECT_EQ(r.differences, expected);
    EXPECT_FALSE(r.written);
    EXPECT_EQ(readBack(world).analogThreshold, 20);

    // The same job without the dry run now goes through, which shows that the plan was one the
    // module can take.
    job.dryRun = false;
    EXPECT_EQ(world.run(job).outcome, Outcome::Changed);
    const ModuleSettings after = readBack(world);
    EXPECT_EQ(after.analogThreshold, 35);
    EXPECT_EQ(after.output[0], true);
}

TEST(ConfigSequence, AddressChangeGoesLastAndIsConfirmedAtTheNewAddress)
{
    World world(dbConfig());
    ModuleSettings wanted;
    wanted.ip = Ip4 {192, 168, 16, 150};
    wanted.name = QStringLiteral("Moved");
    ConfigJob job = setJob(wanted);
    job.save = true;
    const ConfigResult r = world.run(job);
    ASSERT_EQ(r.outcome, Outcome::Changed) << r.reason;
    EXPECT_EQ(r.address, "192.168.16.150");
    EXPECT_EQ(vmod::ipText(world.module.address()), "192.168.16.150");
    EXPECT_TRUE(r.saved);
    // One broadcast is enough here, because the sequence has closed its connection by then and the
    // module moves at once.
    EXPECT_EQ(world.broadcasts, 1);
    // The save comes after the move, so the stored user settings hold the new address.
    ASSERT_GE(world.sentFrames.size(), 2u);
    EXPECT_EQ(world.sentFrames.back(), protocol::saveUserSettingsRequest());
    EXPECT_EQ(readBack(world).name, QStringLiteral("Moved"));
}

TEST(ConfigSequence, AddressChangeThatNeverTakesEffectFails)
{
    World world(dbConfig());
    // Opened on the module directly, so it outlasts the sequence's own connection, which is opened
    // and closed beside it.
    world.module.connectionOpened(); // another program keeps a connection open: the module does not move
    ModuleSettings wanted;
    wanted.ip = Ip4 {192, 168, 16, 150};
    const ConfigResult r = world.run(setJob(wanted));
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.reason.rfind("not found at its new address 192.168.16.150 within 10 s", 0), 0u) << r.reason;
    EXPECT_GT(world.broadcasts, 1); // the change was sent again while waiting
    EXPECT_EQ(vmod::ipText(world.module.address()), "192.168.16.100");
}

// Only the moved module's own answer confirms the move: another module that
// answers at the new address neither confirms it nor ends the wait for it.
TEST(ConfigSequence, AnotherModuleAtTheNewAddressIsNotTheMovedOne)
{
    vmod::ModuleConfig other = dbConfig();
    other.ip = {192, 168, 16, 150}; // MAC address 02-52-C0-A8-10-96
    other.name = "Other";
    // First the module stays where it is and just the other one answers at the new address; then
    // both answer there, the other one first.
    for (const bool moves : {false, true}) {
        World world(dbConfig());
        world.addOther(other);
        if (!moves)
            world.module.connectionOpened(); // another program's connection keeps it where it is
        ModuleSettings wanted;
        wanted.ip = Ip4 {192, 168, 16, 150};
        const ConfigResult r = world.run(setJob(wanted));
        if (moves) {
            EXPECT_EQ(r.outcome, Outcome::Changed) << r.reason;
            EXPECT_EQ(vmod::ipText(world.module.address()), "192.168.16.150");
        } else {
            EXPECT_EQ(r.outcome, Outcome::Failed);
            EXPECT_EQ(r.reason.rfind("not found at its new address 192.168.16.150 within 10 s", 0), 0u) << r.reason;
            // The outcome alone would not show that the wrong module was taken for the moved one
            // for a while; the missing note does.
            EXPECT_EQ(std::count(world.notes.begin(), world.notes.end(), "Found at 192.168.16.150."), 0);
        }
    }
}

// The wait for a moved module ends at its bound, whether the move then fails or
// was allowed to go unconfirmed.
TEST(ConfigSequence, TheWaitForAMovedModuleEndsAtItsBound)
{
    discovery::AddressContext context;
    context.adapters = {{"pc0", {192, 168, 16, 5}, {255, 255, 255, 0}}};
    const struct {
        Ip4 ip;
        bool allowUnreachable;
        Outcome outcome;
    } cases[] = {
        {{192, 168, 16, 150}, false, Outcome::Failed}, // the module does not move
        {{10, 99, 0, 7}, true, Outcome::Changed},      // it moves where nothing of this computer reaches
    };
    for (const auto& c : cases) {
        World world(dbConfig());
        // Two ways to leave the move unconfirmed: the module moves but its answers do not arrive,
        // or a foreign connection keeps it from moving.
        if (c.allowUnreachable)
            world.answersAtNewAddress = false;
        else
            world.module.connectionOpened();
        ModuleSettings wanted;
        wanted.ip = c.ip;
        ConfigJob job = setJob(wanted);
        job.addressContext = &context;
        job.allowUnreachable = c.allowUnreachable;
        const ConfigResult r = world.run(job);
        EXPECT_EQ(r.outcome, c.outcome) << r.reason;
        ASSERT_TRUE(world.changeSentMs);
        // Equality holds to the millisecond because the clock advances by timers alone: the waits
        // between repeats must add up to the bound without running past it.
        EXPECT_EQ(world.finishedMs - *world.changeSentMs, job.timeouts.moveMs) << ipLabel(c.ip);
    }
}

TEST(ConfigSequence, FiltersAndRefusalsWriteNothing)
{
    // With this row and the timeout below, each case would have something to write, so the two
    // reads alone prove that it was stopped by the filter or the type.
    std::map<Mac, ModuleSettings> perModule;
    perModule[{0x02, 0x52, 192, 168, 16, 100}].name = QStringLiteral("Own name");
    const struct {
        std::optional<std::uint32_t> onlyType;
        std::string namePattern;
        std::optional<std::uint32_t> expectedType;
        Outcome outcome;
        const char* reason;
    } cases[] = {
        {0x00080002, "", std::nullopt, Outcome::LeftOut, "type 1.2"},
        {std::nullopt, "Hall*", std::nullopt, Outcome::LeftOut, "name \"RUVO-100\""},
        {std::nullopt, "", 0x00080002, Outcome::Refused, "type mismatch"},
    };
    for (const auto& c : cases) {
        World world(dbConfig());
        ConfigJob job = setJob({});
        job.wanted.tcpTimeout = 120;
        job.perModule = &perModule;
        job.filter = {c.onlyType, c.namePattern};
        job.expectedType = c.expectedType;
        const ConfigResult r = world.run(job);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.reason.rfind(c.reason, 0), 0u) << r.reason;
        EXPECT_EQ(world.sentFrames.size(), 2u); // the reads only
    }
    // The per-module row applies to the module with its MAC address.
    World world(dbConfig());
    // The job itself asks for nothing; the change comes from the row alone.
    ConfigJob job = setJob({});
    job.perModule = &perModule;
    ASSERT_EQ(world.run(job).outcome, Outcome::Changed);
    EXPECT_EQ(readBack(world).name, QStringLiteral("Own name"));
}

TEST(ConfigSequence, FailuresNameTheirCause)
{
    ModuleSettings wanted;
    wanted.tcpTimeout = 120;
    {
        World world(dbConfig());
        world.refuseConnections = true;
        const ConfigResult r = world.run(setJob(wanted));
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_EQ(r.reason, "Connection refused");
        // The connection failed before the module gave any answer, so there is no identity to
        // report.
        EXPECT_FALSE(r.identified);
    }
    {
        World world(dbConfig());
        world.answersControl = false;
        const ConfigResult r = world.run(setJob(wanted));
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_EQ(r.reason, "no answer from the module within 5 s");
    }
    {
        // A module that acknowledges the write but keeps its old value.
        World world(dbConfig());
        // Puts 60 back right after the write of 120 was handled, while that write is still the
        // last frame sent. The direct call is not recorded in sentFrames, and once the read-back
        // goes out the condition no longer holds.
        world.answerHook = [&](ByteBuffer&) {
            if (!world.sentFrames.empty() && world.sentFrames.back() == protocol::tcpTimeoutWriteRequest(120))
                world.module.handleFrame(*protocol::parseFrame(protocol::tcpTimeoutWriteRequest(60)), vmod::Port::Control);
        };
        const ConfigResult r = world.run(setJob(wanted));
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_EQ(r.reason, "not confirmed by the read-back: tcpTimeout is 60, not 120");
        EXPECT_TRUE(r.written);
    }
}

TEST(ConfigSequence, AWriterHoldsEveryNameOfTheModuleBeforeItsFirstWrite)
{
    World world(dbConfig());
    ModuleSettings wanted;
    wanted.ip = Ip4 {192, 168, 16, 150};
    wanted.tcpTimeout = 90;
    ASSERT_EQ(world.run(setJob(wanted)).outcome, Outcome::Changed);
    // The address before connecting, the MAC address and the new address after the reads.
    const std::vector<std::pair<std::string, std::size_t>> expected {
        {"192.168.16.100", 0}, {"02-52-C0-A8-10-64", 2}, {"192.168.16.150", 2}};
    EXPECT_EQ(world.locks, expected);

    // Reads and dry runs write nothing and lock nothing.
    world.locks.clear();
    ConfigJob read;
    // The module has moved by now, so the jobs name its new address.
    read.address = "192.168.16.150";
    EXPECT_EQ(world.run(read).outcome, Outcome::Read);
    ConfigJob dry = setJob(wanted);
    dry.address = "192.168.16.150";
    // Something must differ, or the dry run would end as unchanged and not as planned.
    dry.wanted.tcpTimeout = 120;
    dry.dryRun = true;
    EXPECT_EQ(world.run(dry).outcome, Outcome::Planned);
    EXPECT_TRUE(world.locks.empty());
}

TEST(ConfigSequence, AModuleHeldByAnotherRunIsLeftAsItIs)
{
    ModuleSettings wanted;
    wanted.tcpTimeout = 120;
    for (const std::string held : {"192.168.16.100", "02-52-C0-A8-10-64"}) {
        World world(dbConfig());
        world.heldElsewhere = held;
        const ConfigResult r = world.run(setJob(wanted));
        EXPECT_EQ(r.outcome, Outcome::Failed) << held;
        EXPECT_EQ(r.reason, "in use by reflasher (PID 42)");
        EXPECT_FALSE(r.written);
        // Held by its address: not even connected. By its MAC address: read only.
        EXPECT_EQ(world.sentFrames.size(), held == "192.168.16.100" ? 0u : 2u) << held;
        // The lock is still held elsewhere, yet this goes through: a read asks for no lock.
        EXPECT_EQ(readBack(world).tcpTimeout, 60);
    }
}

TEST(ConfigSequence, ANewAddressIsJudgedBeforeAnythingIsWritten)
{
    discovery::AddressContext context;
    context.adapters = {{"pc0", {192, 168, 16, 5}, {255, 255, 255, 0}}};
    // The first entry is the module itself. It must not count as another module at its own
    // address, which the last row below depends on.
    context.discovered = {{{0x02, 0x52, 192, 168, 16, 100}, {192, 168, 16, 100}},
        {{0x02, 0x52, 192, 168, 16, 101}, {192, 168, 16, 101}}};
    const struct {
        Ip4 ip;
        Ip4 mask;
        bool dryRun;
        const char* reason;
    } cases[] = {
        {{192, 168, 16, 255}, {255, 255, 255, 0}, false, "192.168.16.255 is the broadcast address of 192.168.16.0/24"},
        {{192, 168, 16, 0}, {255, 255, 255, 0}, false, "192.168.16.0 is the network address of 192.168.16.0/24"},
        {{192, 168, 16, 5}, {255, 255, 255, 0}, false, "192.168.16.5 is an address of this computer (pc0)"},
        {{192, 168, 16, 101}, {255, 255, 255, 0}, false, "another module answers at 192.168.16.101: 02-52-C0-A8-10-65"},
        {{192, 168, 16, 101}, {255, 255, 255, 0}, true, "another module answers at 192.168.16.101: 02-52-C0-A8-10-65"},
        {{192, 168, 16, 100}, {255, 255, 255, 248}, false,
            "the module will not be reachable from here: no adapter of this computer is in its new subnet "
            "192.168.16.96/29"},
    };
    for (const auto& c : cases) {
        World world(dbConfig());
        ModuleSettings wanted;
        wanted.ip = c.ip;
        wanted.mask = c.mask;
        // A second setting that differs: if the address were judged after the writes, the module
        // would already have the new name, which the last check rules out.
        wanted.name = QStringLiteral("Moved");
        ConfigJob job = setJob(wanted);
        job.addressContext = &context;
        job.dryRun = c.dryRun;
        const ConfigResult r = world.run(job);
        EXPECT_EQ(r.outcome, Outcome::Refused) << c.reason;
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_TRUE(r.addressRefused);
        // Of these rows just the last has a mask ending in 248, so it alone must be marked as
        // refused for reachability and nothing else.
        EXPECT_EQ(r.unreachableOnly, c.mask[3] == 248) << c.reason;
        EXPECT_EQ(world.sentFrames.size(), 2u) << "the reads only: " << c.reason;
        EXPECT_EQ(world.broadcasts, 0);
        EXPECT_EQ(vmod::ipText(world.module.address()), "192.168.16.100");
        EXPECT_EQ(readBack(world).name, QStringLiteral("RUVO-100"));
    }
}

TEST(ConfigSequence, AnUnreachableSubnetIsTakenWhenAllowedAndSaidToBeUnconfirmed)
{
    discovery::AddressContext context;
    context.adapters = {{"pc0", {192, 168, 16, 5}, {255, 255, 255, 0}}};
    World world(dbConfig());
    // The move itself works; what is missing is an answer from the new address, as for a subnet
    // this computer has no adapter in.
    world.answersAtNewAddress = false;
    ModuleSettings wanted;
    wanted.ip = Ip4 {10, 99, 0, 7};
    ConfigJob job = setJob(wanted);
    job.addressContext = &context;
    job.allowUnreachable = true;
    const ConfigResult r = world.run(job);
    EXPECT_EQ(r.outcome, Outcome::Changed) << r.reason;
    EXPECT_FALSE(r.addressRefused);
    EXPECT_EQ(r.address, "10.99.0.7");
    // Looked up in the module directly, since the sequence cannot tell: its result gives the
    // address that was asked for.
    EXPECT_EQ(vmod::ipText(world.module.address()), "10.99.0.7");
    ASSERT_FALSE(world.notes.empty());
    EXPECT_EQ(world.notes.back(), "Address change sent; 10.99.0.7 is not reachable from here, so the move is not confirmed.");
}
