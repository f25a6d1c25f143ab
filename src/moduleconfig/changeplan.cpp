/*
 * Compares the settings a file wants with what a module reported, and turns the result into text,
 * request frames and checks. planChanges first refuses settings that do not fit the module, then
 * lists the differences and builds one request per group of settings that share a frame. The move
 * to another address stays apart from those writes, since it goes out by MAC address after them.
 * After the writes, readBackMismatches checks the module's whole state; unconfirmed checks just
 * the named values. The functions keep no state between calls.
 */
#include "moduleconfig/changeplan.h"

#include "discovery/requests.h"
#include "protocol/requests.h"
#include "protocol/variable_text.h"

#include <algorithm>

namespace ruvo::moduleconfig {

using namespace ruvo::protocol;

std::string differenceText(const Difference& d)
{
    return d.key + ": " + d.from + " -> " + d.to;
}

namespace {

// These two keys are held apart because a module takes its address by a separate request, after
// the other values were read back.
bool isAddressKey(const std::string& key)
{
    return key == "ip" || key == "mask";
}

// Tells whether the key is the state of a line that is an input once the wanted settings are
// applied. Such a state follows the wiring, so comparing it would report differences no write can
// remove. A line whose direction is unknown counts as an output.
bool isLineStateOfInput(const std::string& key, const ModuleSettings& merged)
{
    if (!key.starts_with("ioLines.") || !key.ends_with(".state"))
        return false;
    // The prefix "ioLines." is 8 characters long and stoi stops at the next dot: "ioLines.3.state"
    // gives 3, which is index 2 in the array.
    const int line = std::stoi(key.substr(8));
    return merged.lineInput[static_cast<std::size_t>(line - 1)].value_or(false);
}

// Fields of `wanted` whose value differs from `actual`'s.
std::vector<Difference> differencesOf(const ModuleSettings& wanted, const ModuleSettings& actual, bool withAddress)
{
    // Direction is judged on the merged settings, so a file that turns an input into an output can
    // set that line's state in the same go.
    const ModuleSettings merged = overlay(actual, wanted);
    std::vector<Difference> out;
    visitFields(wanted, actual, [&](const std::string& key, const auto& want, const auto& have) {
        // A field the file does not name is no difference. One it names but the module did not
        // report is, because an empty value never equals a set one.
        if (!want || want == have || (!withAddress && isAddressKey(key)) || isLineStateOfInput(key, merged))
            return;
        out.push_back({key, valueText(key, have), valueText(key, want)});
    });
    return out;
}

// Matches by prefix, so "ioLines." finds "ioLines.3.input". A short name such as "ip" would also
// match a longer key that begins with it; keep this in mind when adding keys.
bool differs(const std::vector<Difference>& diffs, const std::string& prefix)
{
    for (const auto& d : diffs)
        if (d.key.starts_with(prefix))
            return true;
    return false;
}

} // namespace

ChangePlan planChanges(const ModuleSettings& wanted, const SettingsReading& module,
    std::optional<std::uint32_t> expectedType)
{
    ChangePlan plan;
    plan.wanted = wanted;
    const std::uint32_t type = module.identity().type;
    const ModuleKind kind = module.kind();
    if (expectedType && *expectedType != type) {
        plan.refusal = "type mismatch: the settings are for type " + typeLabel(*expectedType) + " modules, this one is "
            + typeLabel(type);
        return plan;
    }
    if (wanted.hasDbFields() && kind != ModuleKind::Db) {
        plan.refusal = "the settings hold I/O lines, which only DB modules have; this one is type " + typeLabel(type);
        return plan;
    }
    if (wanted.hasBoxFields() && kind != ModuleKind::Box) {
        plan.refusal = "the settings hold a threshold or outputs, which only BOX modules have; this one is type "
            + typeLabel(type);
        return plan;
    }
    const ModuleSettings& actual = module.settings();
    const ModuleSettings merged = overlay(actual, wanted);
    for (std::size_t i = 0; i < kIoLines; ++i)
        if (wanted.lineState[i] && merged.lineInput[i].value_or(false)) {
            plan.refusal = "ioLines." + std::to_string(i + 1) + ".state: line " + std::to_string(i + 1)
                + " is an input on this module; only an output line has a state to set";
            return plan;
        }

    plan.differences = differencesOf(wanted, actual, true);
    const auto& diffs = plan.differences;
    if (differs(diffs, "name")) {
        // The name is present here: it is listed as different just when the file gives one, and
        // the merged settings then hold it.
        const QByteArray name = merged.name->toLatin1();
        plan.writes.push_back(nameWriteRequest(std::string_view(name.constData(), static_cast<std::size_t>(name.size()))));
    }
    if (differs(diffs, "tcpTimeout"))
        plan.writes.push_back(tcpTimeoutWriteRequest(static_cast<std::uint8_t>(*merged.tcpTimeout)));
    // One frame carries both values, so the one the file leaves out is filled in from the module's
    // own settings.
    if (differs(diffs, "baudRate") || differs(diffs, "flowControl"))
        plan.writes.push_back(uartWriteRequest(
            encodeUartSettings(static_cast<std::uint8_t>(merged.baudIndex.value_or(0)), merged.flowControl.value_or(false))));
    if (differs(diffs, "ioLines.")) {
        // One request for all 19 lines, as the "Write" button sends it; an input line keeps the state it reported.
        std::array<bool, kDbIoLines> input {};
        std::array<bool, kDbIoLines> state {};
        for (std::size_t i = 0; i < kDbIoLines; ++i) {
            input[i] = merged.lineInput[i].value_or(false);
            state[i] = merged.lineState[i].value_or(false);
        }
        plan.writes.push_back(dbIoWriteRequest(dbIoMasksOf(input, state)));
    }
    if (differs(diffs, "analogThreshold") || differs(diffs, "outputs.")) {
        // Output i sets bit i - 1: with outputs 1 and 3 on, the mask is 1 + 4 = 5. The threshold
        // travels in the same frame, so a change to either sends both.
        std::uint16_t outputs = 0;
        for (std::size_t i = 0; i < kOutputs; ++i)
            if (merged.output[i].value_or(false))
                outputs = static_cast<std::uint16_t>(outputs | (1u << i));
        plan.writes.push_back(boxWriteRequest(thresholdFromPosition(merged.analogThreshold.value_or(0)), outputs));
    }
    // A change of the mask alone also counts as a move, because the request holds both. Whichever
    // the file does not name must have been reported by the module.
    if (differs(diffs, "ip") || differs(diffs, "mask")) {
        plan.moves = true;
        plan.newIp = *merged.ip;
        plan.newMask = *merged.mask;
        plan.addressChange = discovery::changeIpRequest(module.identity().mac, plan.newIp, plan.newMask);
    }
    return plan;
}

std::vector<Difference> unconfirmed(const ModuleSettings& wanted, const ModuleSettings& readBack, bool withAddress)
{
    return differencesOf(wanted, readBack, withAddress);
}

std::string mismatchText(const ReadBackMismatch& m)
{
    return m.key + " is " + m.is + ", not " + m.shouldBe + (m.named ? "" : " (the file does not name it)");
}

std::vector<ReadBackMismatch> readBackMismatches(const ModuleSettings& before, const ModuleSettings& wanted,
    const ModuleSettings& readBack)
{
    // What the module should now hold: its earlier values with the file's laid over them.
    ModuleSettings expected = overlay(before, wanted);
    // The move comes after the read-back: until then the module keeps its address.
    expected.ip = before.ip;
    expected.mask = before.mask;
    // Which keys the file names, in the same order as the settings are visited.
    std::vector<std::string> named;
    // Visiting the settings against themselves is just a way to get the key of each field that is
    // set.
    visitFields(wanted, wanted, [&](const std::string& key, const auto& want, const auto&) {
        if (want)
            named.push_back(key);
    });
    std::vector<ReadBackMismatch> out;
    visitFields(expected, readBack, [&](const std::string& key, const auto& should, const auto& is) {
        // Fields absent on both sides are equal. A value that was there before and is missing from
        // the read-back is a mismatch.
        if (should == is || isLineStateOfInput(key, expected))
            return;
        const bool inFile = std::find(named.begin(), named.end(), key) != named.end();
        out.push_back({key, valueText(key, is), valueText(key, should), inFile});
    });
    return out;
}

} // namespace ruvo::moduleconfig
