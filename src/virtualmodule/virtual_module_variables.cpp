// The virtual module's variables: the read and write answers of the discovery and
// control ports, each variable's value as the module sends it, a written value applied.
#include "virtual_module.h"

#include <algorithm>
#include <string>

namespace ruvo::vmod {

using namespace ruvo::protocol;

// Writes the id and then its value, which is the shape writeAnswer parses. `first` belongs to the
// caller and spans the whole answer, so the fault pair 0x17 0x00 follows the first item only.
// Callers check the width before coming here, because appendValue adds nothing for an id it has no
// case for and the id would then stand alone.
void VirtualModule::appendItem(ByteBuffer& out, std::uint8_t id, bool& first) const
{
    out.push_back(id);
    appendValue(out, id);
    if (first && config_.faults.unknownVariable) {
        out.push_back(kUnknownVariableId);
        out.push_back(0x00);
    }
    first = false;
}

// Answers in the order the ids were asked, and a repeated id is answered again. The reset id only
// sets `restart` and drops the items collected so far; acting on it is left to the caller.
ByteBuffer VirtualModule::readAnswer(ByteView ids, bool& restart)
{
    ByteBuffer out;
    std::vector<std::size_t> starts; // where each item begins, for the reorder fault
    bool first = true;
    for (std::uint8_t id : ids) {
        if (id == var::ProcessorReset) {
            restart = true;
            return {};
        }
        const auto width = variableWidth(id, model());
        // Unknown ids and the write-only commands are left out of the answer.
        if (!width || *width == 0)
            continue;
        // Taken before the item is written. The fault pair therefore lies inside the first item's
        // range and moves with it when the items are reordered.
        starts.push_back(out.size());
        appendItem(out, id, first);
        // Tested after each append, so a further item starts at 65471 bytes at most and has 64
        // bytes left below the frame limit.
        if (out.size() > kMaxFrameData - 64)
            break;
    }
    // Reverses whole items and leaves the bytes inside each one in order. With starts 0, 2, 5 and
    // 9 bytes in all, the ranges copied are 5 to 9, 2 to 5 and 0 to 2.
    if (config_.faults.reorder && starts.size() > 1) {
        ByteBuffer reversed;
        reversed.reserve(out.size());
        std::size_t end = out.size();
        for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
            reversed.insert(reversed.end(), out.begin() + static_cast<std::ptrdiff_t>(*it),
                            out.begin() + static_cast<std::ptrdiff_t>(end));
            end = *it;
        }
        out.swap(reversed);
    }
    return out;
}

// The items carry no length, so the next id can only be found through the width of the current
// one. When parsing stops early, the items before that point stay applied and are still answered.
ByteBuffer VirtualModule::writeAnswer(ByteView items)
{
    ByteBuffer out;
    bool first = true;
    bool commandSeen = false;
    std::size_t at = 0;
    while (at < items.size()) {
        const std::uint8_t id = items[at++];
        const auto width = variableWidth(id, model());
        if (!width) {
            log("write stopped at unknown variable " + std::to_string(id));
            break; // the width of what follows is unknown
        }
        // `at` is already behind the id and cannot exceed the size, so the subtraction does not
        // wrap. A value that ends exactly at the end of the data passes.
        if (items.size() - at < *width) {
            log("write cut inside variable " + std::to_string(id));
            break;
        }
        const ByteView value = items.subspan(at, *width);
        at += *width;
        if (*width == 0) {
            // The call stands left of `||` so that a second command in the same request is still
            // carried out.
            commandSeen = applyValue(id, value) || commandSeen;
            continue;
        }
        // Applied first, so the answer shows what the module stored and not what was sent: 0xFF
        // written to Io3Dir comes back as 0x07, and a read-only variable comes back unchanged.
        applyValue(id, value);
        appendItem(out, id, first);
        if (out.size() > kMaxFrameData - 64)
            break;
    }
    // A settings command answers with the settings now in force.
    if (commandSeen) {
        // Runs after all parsed items, so several commands share one block of settings. `first`
        // carries on from the loop, and the fault pair appears here only when no item was answered
        // before.
        for (std::uint8_t id : { var::Ip, var::Mask, var::TcpTimeout, var::Name, var::Uart })
            appendItem(out, id, first);
    }
    return out;
}

void VirtualModule::appendValue(ByteBuffer& out, std::uint8_t id) const
{
    const bool box = model() == Model::BOX;
    switch (id) {
    case var::Type: appendBe32(out, config_.type); return;
    case var::Versions: out.insert(out.end(), version_.begin(), version_.end()); return;
    case var::Supply: appendBe32(out, static_cast<std::uint32_t>(config_.supply)); return;
    case var::Warnings: appendBe32(out, config_.warnings); return;
    case var::Mac: out.insert(out.end(), mac_.begin(), mac_.end()); return;
    // Ip and Mask come from the settings and not from address_ and mask_, so a newly written
    // address reads back even while the module still uses the old one.
    case var::Ip: out.insert(out.end(), settings_.ip.begin(), settings_.ip.end()); return;
    case var::Mask: out.insert(out.end(), settings_.mask.begin(), settings_.mask.end()); return;
    case var::TcpTimeout: out.push_back(settings_.tcpTimeout); return;
    case var::Name: out.insert(out.end(), settings_.name.begin(), settings_.name.end()); return;
    case var::Uart: out.push_back(settings_.uart); return;
    case var::Io1Dir:
        if (box)
            appendBe32(out, static_cast<std::uint32_t>(boxThreshold_));
        else
            out.push_back(ioDirection_[0]);
        return;
    case var::Io1State:
        if (box)
            appendBe16(out, boxOutputs_);
        else
            out.push_back(ioState_[0]);
        return;
    case var::Ad1:
        if (box) {
            // Input i is "on" while its voltage lies above the common threshold.
            std::uint16_t states = 0;
            // Input i sets bit i, and a voltage equal to the threshold counts as off. With
            // threshold 1000, inputs 1500, 1000, 2000 and the rest at 0 give 0x0005.
            for (std::size_t i = 0; i < config_.boxInputs.size(); ++i)
                if (config_.boxInputs[i] > boxThreshold_)
                    states = static_cast<std::uint16_t>(states | (1u << i));
            appendBe16(out, states);
        } else {
            appendBe16(out, config_.adCounts[1]);
        }
        return;
    case var::Ad0: appendBe16(out, config_.adCounts[0]); return;
    case var::Ad2: appendBe16(out, config_.adCounts[2]); return;
    case var::Ad3: appendBe16(out, config_.adCounts[3]); return;
    case var::Ad4: appendBe16(out, config_.adCounts[4]); return;
    case var::Io2Dir: out.push_back(ioDirection_[1]); return;
    case var::Io2State: out.push_back(ioState_[1]); return;
    // Masked here as well as on writing, so the upper five bits go out as 0 whatever value was
    // stored at the start.
    case var::Io3Dir: out.push_back(ioDirection_[2] & 0x07); return;
    case var::Io3State: out.push_back(ioState_[2] & 0x07); return;
    default:
        // The range test comes before the subtraction, which turns the id into an index that
        // starts at 0 for BoxInput1.
        if (id >= var::BoxInput1 && id <= var::BoxInput16)
            appendBe32(out, static_cast<std::uint32_t>(config_.boxInputs[id - var::BoxInput1]));
        return;
    }
}

// Returns true for a settings command; read-only variables keep their values.
bool VirtualModule::applyValue(std::uint8_t id, ByteView value)
{
    const bool box = model() == Model::BOX;
    switch (id) {
    // The three commands copy the whole Settings struct, so address, mask, timeout, name and uart
    // change together. I/O directions and states are not part of it.
    case var::SaveUser: user_ = settings_; log("user settings saved"); return true;
    case var::RestoreUser: settings_ = user_; log("user settings restored"); return true;
    case var::RestoreFactory: settings_ = factory_; log("factory settings restored"); return true;
    // No length check is needed here or below: writeAnswer passes exactly as many bytes as the
    // variable is wide.
    case var::Ip: std::copy_n(value.begin(), 4, settings_.ip.begin()); return false;
    case var::Mask: std::copy_n(value.begin(), 4, settings_.mask.begin()); return false;
    case var::TcpTimeout: settings_.tcpTimeout = value[0]; return false;
    case var::Name: std::copy_n(value.begin(), settings_.name.size(), settings_.name.begin()); return false;
    case var::Uart:
        // The flowOff fault clears the top bit, so 0x85 is stored as 0x05 and the answer shows the
        // difference.
        settings_.uart = config_.faults.flowOff ? static_cast<std::uint8_t>(value[0] & 0x7F) : value[0];
        return false;
    case var::Io1Dir:
        // The threshold is signed but travels as its 32-bit pattern: FF FF FF FF is stored as -1
        // and is sent back the same.
        if (box)
            boxThreshold_ = static_cast<std::int32_t>(readBe32(value, 0));
        else
            ioDirection_[0] = value[0];
        return false;
    case var::Io1State:
        if (box)
            boxOutputs_ = readBe16(value, 0);
        else
            ioState_[0] = value[0];
        return false;
    case var::Io2Dir: ioDirection_[1] = value[0]; return false;
    case var::Io2State: ioState_[1] = value[0]; return false;
    case var::Io3Dir: ioDirection_[2] = value[0] & 0x07; return false;
    case var::Io3State: ioState_[2] = value[0] & 0x07; return false;
    default: return false;
    }
}

} // namespace ruvo::vmod
