/*
 * Weighs one module's reading against the loaded images and answers with a plan: images to send, a
 * skip or a refusal. judgeModule takes the firmware, the web files and the I2C image in that order
 * and leaves at the first refusal, so a refused module gets no steps at all. The module and its
 * I2C device share judgeFirmware, which puts the run's rules on top of the engine's check. After
 * an upgrade, upgradeNotConfirmed runs the same judgement on a fresh reading. Nothing is kept
 * between calls.
 */
#include "plan.h"

#include <cstdio>
#include <map>

namespace ruvo::fleet {

namespace {

using reflasher::CheckVerdict;
using reflasher::DeviceKind;
using reflasher::DeviceValues;

// Yes sends the image, Current leaves it out as already in place, Refused stops the whole module.
enum class Need { Yes, Current, Refused };

struct ImageJudgement {
    Need need = Need::Yes;
    std::string reason;
};

// The engine's checks, run as the window would run them (a downgrade within the
// major version is a question); the question is answered by --allow-downgrade.
ImageJudgement judgeFirmware(DeviceKind kind, const DeviceValues& values, const ImageHeader& image,
    const PlanRules& rules)
{
    const CheckVerdict verdict = reflasher::checkImage(kind, values, image, false);
    // The engine's refusal comes before both rules, so neither force nor allowDowngrade gets past
    // it.
    if (verdict.kind == CheckVerdict::Kind::Refuse)
        return {Need::Refused, verdict.text};
    if (verdict.kind == CheckVerdict::Kind::Ask && !rules.allowDowngrade)
        return {Need::Refused,
            std::string(kind == DeviceKind::Module ? "" : "I2C device: ") + "Downgrade from "
                + versionText(values.firmware) + " to " + versionText(image.imageFirmware)
                + " needs --allow-downgrade."};
    // Force only turns an equal version into a step; it does not answer the downgrade question
    // above. The default result below means Need::Yes.
    if (values.firmware == image.imageFirmware && !rules.force)
        return {Need::Current, {}};
    return {};
}

std::string i2cAddressText(int address)
{
    // Room for the prefix, the digits and the closing zero: address 60 becomes "0x3C".
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", address);
    return text;
}

} // namespace

std::vector<int> earlierReadingsOfSameModule(const std::vector<const ModuleReading*>& readings)
{
    std::vector<int> out(readings.size(), -1);
    std::map<std::string, int> first;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const ModuleReading& r = *readings[i];
        // Modules without a known MAC address keep -1; otherwise all of them would count as one
        // module under the empty text.
        if (!r.reached || r.mac.empty())
            continue;
        // emplace keeps the index stored first, so the same MAC address at 0, 2 and 5 gives -1, 0
        // and 0: repeats point to the first reading, not to each other.
        const auto [at, isNew] = first.emplace(r.mac, static_cast<int>(i));
        if (!isNew)
            out[i] = at->second;
    }
    return out;
}

const char* imageKindName(ImageKind kind)
{
    switch (kind) {
    case ImageKind::Bin: return "bin";
    case ImageKind::Web: return "web";
    case ImageKind::Bi2: return "bi2";
    }
    return "?";
}

ModulePlan judgeModule(const ModuleReading& reading, const PlanImages& images, const PlanRules& rules)
{
    ModulePlan plan;
    // Steps may already be planned when a later image is refused, so they are cleared: a module is
    // upgraded with all it needs or not touched.
    const auto refuse = [&plan](std::string reason) {
        plan.verdict = ModulePlan::Verdict::Refuse;
        plan.steps.clear();
        plan.reason = std::move(reason);
        return plan;
    };
    if (!reading.reached)
        return refuse(reading.error.empty() ? "The module could not be read." : reading.error);

    std::vector<std::string> current;
    bool binGoes = false;
    if (images.bin) {
        const auto j = judgeFirmware(DeviceKind::Module, reading.module, *images.bin, rules);
        if (j.need == Need::Refused)
            return refuse(j.reason);
        binGoes = j.need == Need::Yes;
        if (binGoes)
            plan.steps.push_back(ImageKind::Bin);
        else
            current.push_back("firmware already " + versionText(reading.module.firmware));
    }
    // webCurrent can hold nothing when no comparison was made. That differs from true just as
    // false does, so the web files are left out only after a comparison that matched.
    if (images.web) {
        // The firmware goes through the same flash as the web files and replaces them.
        if (binGoes || rules.force || reading.webCurrent != true)
            plan.steps.push_back(ImageKind::Web);
        else
            current.push_back("web files already current");
    }
    if (images.bi2) {
        // Without values from the I2C device the whole module is refused, even if its firmware or
        // web files could go.
        if (!reading.i2c)
            return refuse("I2C device at " + i2cAddressText(images.i2cAddress) + ": "
                + (reading.i2cError.empty() ? "no answer." : reading.i2cError));
        const auto j = judgeFirmware(DeviceKind::I2CDevice, *reading.i2c, *images.bi2, rules);
        if (j.need == Need::Refused)
            return refuse(j.reason);
        if (j.need == Need::Yes)
            plan.steps.push_back(ImageKind::Bi2);
        else
            current.push_back("I2C device already " + versionText(reading.i2c->firmware));
    }
    // The reasons in `current` are used only when no image goes, for example "firmware already
    // 2.11, web files already current". With at least one step they are dropped.
    if (plan.steps.empty()) {
        plan.verdict = ModulePlan::Verdict::Skip;
        for (const auto& c : current)
            plan.reason += (plan.reason.empty() ? "" : ", ") + c;
        return plan;
    }
    plan.verdict = ModulePlan::Verdict::Upgrade;
    return plan;
}

// The judgement runs here without force, so an equal version counts as in place, and with
// downgrades allowed, so a module still on a newer version is reported as needing the image, not
// as refused.
std::string upgradeNotConfirmed(const ModuleReading& reading, const PlanImages& images)
{
    if (!reading.reached)
        return "cannot be read after its upgrade: " + (reading.error.empty() ? "no answer" : reading.error);
    // Judged as for a run of its own: nothing would be sent when every image is in place.
    const ModulePlan plan = judgeModule(reading, images, PlanRules {false, true});
    if (plan.verdict == ModulePlan::Verdict::Refuse)
        return "is refused after its upgrade: " + plan.reason;
    if (plan.verdict == ModulePlan::Verdict::Skip)
        return {};
    std::string needs;
    for (ImageKind k : plan.steps)
        needs += (needs.empty() ? "" : ", ") + std::string(imageKindName(k));
    return "does not answer with the new images after its upgrade (still needs " + needs + "; firmware "
        + versionText(reading.module.firmware) + ")";
}

std::string versionChangeText(const ModuleReading& reading, const PlanImages& images, const ModulePlan& plan)
{
    const auto goes = [&plan](ImageKind k) {
        for (ImageKind s : plan.steps)
            if (s == k)
                return true;
        return false;
    };
    std::string text;
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    // The module's own firmware is left out when an I2C image is given without a module firmware.
    // With both going, the text reads like "2.10 -> 2.11, I2C 1.2 -> 1.3".
    if (images.bin || !images.bi2) {
        if (reading.reached && images.bin && goes(ImageKind::Bin))
            add(versionText(reading.module.firmware) + " -> " + versionText(images.bin->imageFirmware));
        else if (reading.reached)
            add(versionText(reading.module.firmware));
    }
    if (images.web && goes(ImageKind::Web))
        add("web");
    if (images.bi2) {
        const std::string from = reading.i2c ? versionText(reading.i2c->firmware) : "?";
        add("I2C " + (goes(ImageKind::Bi2) ? from + " -> " + versionText(images.bi2->imageFirmware) : from));
    }
    return text;
}

} // namespace ruvo::fleet
