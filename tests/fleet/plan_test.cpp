// The judgement of a module against the images: what goes, what is skipped and
// what is refused before anything is written.
#include "fleet/plan.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::fleet;

namespace {

// The two types differ so that an image for the module can never pass for one meant for its I2C
// device, or the other way round.
constexpr std::uint32_t kType = 0x00010002;
constexpr std::uint32_t kDeviceType = 0x00200001;

// Gives a module that was read successfully, with `webCurrent` and `i2c` left unset: whether its
// web files are current is unknown, and no I2C device has answered. Tests that depend on either
// must set it.
ModuleReading module(VersionValue firmware, std::uint32_t type = kType)
{
    ModuleReading r;
    r.ip = "192.168.16.100";
    r.reached = true;
    r.mac = "02-52-C0-A8-10-64";
    r.module = {type, firmware, makeVersion(1, 0)};
    return r;
}

ImageHeader image(std::uint32_t type, VersionValue firmware)
{
    ImageHeader h;
    h.imageType = type;
    h.imageFirmware = firmware;
    // This floor applies to the version the module runs now, not to the one offered: a module at
    // 0.9 is refused an image of 2.10.
    h.lowestFirmware = makeVersion(1, 0);
    return h;
}

// The two values in `rules` are force, then allow downgrade. An empty pair of braces means
// neither.
struct Case {
    const char* name;
    VersionValue current;
    VersionValue offered;
    PlanRules rules;
    ModulePlan::Verdict verdict;
    const char* reason;
};

class BinJudgement : public ::testing::TestWithParam<Case> { };

TEST_P(BinJudgement, FollowsTheEngineChecksAndTheRules)
{
    const Case& c = GetParam();
    // PlanImages holds a pointer to this header, so the header must outlive the judgement. The
    // other three values are the web image flag, the I2C image's header and the I2C address, with
    // -1 for none.
    const ImageHeader bin = image(kType, c.offered);
    const ModulePlan plan = judgeModule(module(c.current), PlanImages {&bin, false, nullptr, -1}, c.rules);
    EXPECT_EQ(plan.verdict, c.verdict);
    EXPECT_EQ(plan.reason, c.reason);
    // Only an upgrade verdict may carry steps; a skipped or refused module must come back with an
    // empty list.
    EXPECT_EQ(plan.steps.size(), c.verdict == ModulePlan::Verdict::Upgrade ? 1u : 0u);
}

// Force resends an equal version and allow downgrade permits 2.11 to 2.10, but neither lifts the
// two hard limits: 3.0 to 2.10 crosses a major version, and 0.9 lies below the image's floor of
// 1.0. Both are refused with the two rules set. The names must be unique, as the lambda turns them
// into test names.
INSTANTIATE_TEST_SUITE_P(Cases, BinJudgement,
    ::testing::Values(Case {"Newer", makeVersion(2, 10), makeVersion(2, 11), {}, ModulePlan::Verdict::Upgrade, ""},
        Case {"Same", makeVersion(2, 11), makeVersion(2, 11), {}, ModulePlan::Verdict::Skip,
            "firmware already 2.11"},
        Case {"SameForced", makeVersion(2, 11), makeVersion(2, 11), {true, false}, ModulePlan::Verdict::Upgrade, ""},
        Case {"DowngradeWithinMajor", makeVersion(2, 11), makeVersion(2, 10), {}, ModulePlan::Verdict::Refuse,
            "Downgrade from 2.11 to 2.10 needs --allow-downgrade."},
        Case {"DowngradeAllowed", makeVersion(2, 11), makeVersion(2, 10), {false, true},
            ModulePlan::Verdict::Upgrade, ""},
        Case {"DowngradeAcrossMajor", makeVersion(3, 0), makeVersion(2, 10), {true, true},
            ModulePlan::Verdict::Refuse, "You cannot downgrade to this version !"},
        Case {"BelowTheLowestFirmware", makeVersion(0, 9), makeVersion(2, 10), {true, true},
            ModulePlan::Verdict::Refuse,
            "Older version not valid. Actual firmware of the device must be at least 1.0 to be upgraded with this file !"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Judgement, WrongTypeIsRefusedWhateverTheRules)
{
    // The module's type 0x00080002 shares the lower half with the image's 0x00010002, so the upper
    // half alone must be enough for a mismatch.
    const ImageHeader bin = image(kType, makeVersion(2, 11));
    const ModulePlan plan
        = judgeModule(module(makeVersion(2, 10), 0x00080002), PlanImages {&bin, true, nullptr, -1}, {true, true});
    EXPECT_EQ(plan.verdict, ModulePlan::Verdict::Refuse);
    EXPECT_EQ(plan.reason, "Type mismatch. This firmware file is not for this device !");
    EXPECT_TRUE(plan.steps.empty()); // nothing at all goes onto it, not even the web image
}

TEST(Judgement, AModuleThatWasNotReadIsRefusedWithTheReason)
{
    // This reading has only an address and an error. The error must reach the plan unchanged as
    // the reason, and even force cannot get a web image onto a module that was not read.
    ModuleReading r;
    r.ip = "192.168.16.100";
    r.error = "Time-out: no answer from the module on TCP port 8010";
    const ModulePlan plan = judgeModule(r, PlanImages {nullptr, true, nullptr, -1}, {true, true});
    EXPECT_EQ(plan.verdict, ModulePlan::Verdict::Refuse);
    EXPECT_EQ(plan.reason, r.error);
}

TEST(Judgement, WebImageGoesWhenTheServedFilesDifferOrAreUnknown)
{
    const PlanImages webOnly {nullptr, true, nullptr, -1};
    // The optional has three states: false means the served files differ, empty means they could
    // not be compared. Both send the image; only a certain true skips it, and force overrides that
    // too.
    for (const std::optional<bool> current : {std::optional<bool>(false), std::optional<bool>()}) {
        ModuleReading r = module(makeVersion(2, 10));
        r.webCurrent = current;
        const ModulePlan plan = judgeModule(r, webOnly, {});
        EXPECT_EQ(plan.verdict, ModulePlan::Verdict::Upgrade);
        EXPECT_EQ(plan.steps, std::vector<ImageKind> {ImageKind::Web});
    }
    ModuleReading same = module(makeVersion(2, 10));
    same.webCurrent = true;
    EXPECT_EQ(judgeModule(same, webOnly, {}).verdict, ModulePlan::Verdict::Skip);
    EXPECT_EQ(judgeModule(same, webOnly, {true, false}).verdict, ModulePlan::Verdict::Upgrade);
}

TEST(Judgement, AFirmwareUploadTakesTheWebImageAlong)
{
    // The firmware passes through the flash that holds the web files and replaces them.
    const ImageHeader bin = image(kType, makeVersion(2, 11));
    ModuleReading r = module(makeVersion(2, 10));
    r.webCurrent = true;
    const ModulePlan plan = judgeModule(r, PlanImages {&bin, true, nullptr, -1}, {});
    // The order of the steps matters as well: a web image sent before the firmware would be
    // overwritten by it.
    EXPECT_EQ(plan.steps, (std::vector<ImageKind> {ImageKind::Bin, ImageKind::Web}));
}

TEST(Judgement, OnlyWhatStillNeedsItGoes)
{
    const ImageHeader bin = image(kType, makeVersion(2, 11));
    const ImageHeader bi2 = image(kDeviceType, makeVersion(1, 1));
    // Firmware and web files are already current here, so the I2C image is the only step left. The
    // text still opens with the firmware version, printed once because it does not change.
    ModuleReading r = module(makeVersion(2, 11));
    r.webCurrent = true;
    r.i2c = reflasher::DeviceValues {kDeviceType, makeVersion(1, 0), makeVersion(1, 0)};
    const PlanImages all {&bin, true, &bi2, 0x50};
    ModulePlan plan = judgeModule(r, all, {});
    EXPECT_EQ(plan.steps, std::vector<ImageKind> {ImageKind::Bi2});
    EXPECT_EQ(versionChangeText(r, all, plan), "2.11, I2C 1.0 -> 1.1");

    // With the last difference gone nothing is left to send, and the reason lists one part for
    // each image, joined by commas.
    r.i2c->firmware = makeVersion(1, 1);
    plan = judgeModule(r, all, {});
    EXPECT_EQ(plan.verdict, ModulePlan::Verdict::Skip);
    EXPECT_EQ(plan.reason, "firmware already 2.11, web files already current, I2C device already 1.1");
}

// An empty result means confirmed; any other text is the problem, worded to follow the name of a
// canary, as the rollout does in its halt reason.
TEST(CanaryCheck, AModuleReadAgainAfterItsUpgradeMustAnswerWithEveryImage)
{
    const ImageHeader bin = image(kType, makeVersion(2, 11));
    const PlanImages images {&bin, true, nullptr, -1};
    ModuleReading r = module(makeVersion(2, 11));
    r.webCurrent = true;
    EXPECT_EQ(upgradeNotConfirmed(r, images), "");
    r.webCurrent = false;
    EXPECT_EQ(upgradeNotConfirmed(r, images),
        "does not answer with the new images after its upgrade (still needs web; firmware 2.11)");
    // The fresh reading has `webCurrent` unset, and unknown counts as not proved, so web is listed
    // next to bin.
    r = module(makeVersion(2, 10));
    EXPECT_EQ(upgradeNotConfirmed(r, images),
        "does not answer with the new images after its upgrade (still needs bin, web; firmware 2.10)");
    r = module(makeVersion(2, 11), 0x00080002);
    // rfind with position 0 only matches at the start, so this checks the beginning of the message
    // and leaves the rest open.
    EXPECT_EQ(upgradeNotConfirmed(r, images).rfind("is refused after its upgrade: Type mismatch.", 0), 0u)
        << upgradeNotConfirmed(r, images);
    // The wrong type from the step before is still in the reading; a module that cannot be read
    // must be reported as such before its old values are looked at.
    r.reached = false;
    r.error = "Time-out: no answer on port 8010";
    EXPECT_EQ(upgradeNotConfirmed(r, images), "cannot be read after its upgrade: Time-out: no answer on port 8010");
    // A downgrade is what was asked for: the module at the image's version answers with it.
    const ImageHeader older = image(kType, makeVersion(2, 9));
    EXPECT_EQ(upgradeNotConfirmed(module(makeVersion(2, 9)), PlanImages {&older, false, nullptr, -1}), "");
}

TEST(Judgement, I2CDeviceMissingOrOfAnotherType)
{
    const ImageHeader bi2 = image(kDeviceType, makeVersion(1, 1));
    const PlanImages images {nullptr, false, &bi2, 0x50};
    ModuleReading r = module(makeVersion(2, 10));
    // `i2c` stays empty, so the error is the reason, preceded by the address in hexadecimal.
    r.i2cError = "I2C device does not answer (bus error 2).";
    ModulePlan plan = judgeModule(r, images, {});
    EXPECT_EQ(plan.verdict, ModulePlan::Verdict::Refuse);
    EXPECT_EQ(plan.reason, "I2C device at 0x50: I2C device does not answer (bus error 2).");

    // `i2cError` still holds its text from above, yet the reason is now the type: once the device
    // has values, they decide and the old error does not count.
    r.i2c = reflasher::DeviceValues {0x00300001, makeVersion(1, 0), makeVersion(1, 0)};
    plan = judgeModule(r, images, {});
    EXPECT_EQ(plan.reason, "Type mismatch. This firmware file is not for this I2C device !");

    r.i2c = reflasher::DeviceValues {kDeviceType, makeVersion(1, 2), makeVersion(1, 0)};
    plan = judgeModule(r, images, {});
    EXPECT_EQ(plan.reason, "I2C device: Downgrade from 1.2 to 1.1 needs --allow-downgrade.");
}

TEST(Judgement, ARefusedImageStopsTheOthersToo)
{
    // The bin would go, but the I2C device refuses its image: the module gets nothing.
    const ImageHeader bin = image(kType, makeVersion(2, 11));
    const ImageHeader bi2 = image(kDeviceType, makeVersion(1, 1));
    ModuleReading r = module(makeVersion(2, 10));
    // The device reports 0x00300001 where the image is for 0x00200001. The refusal must also clear
    // the bin and web steps already found to be needed.
    r.i2c = reflasher::DeviceValues {0x00300001, makeVersion(1, 0), makeVersion(1, 0)};
    const ModulePlan plan = judgeModule(r, PlanImages {&bin, true, &bi2, 0x50}, {});
    EXPECT_EQ(plan.verdict, ModulePlan::Verdict::Refuse);
    EXPECT_TRUE(plan.steps.empty());
}

TEST(VersionChange, Texts)
{
    const ImageHeader bin = image(kType, makeVersion(2, 11));
    const ModuleReading r = module(makeVersion(2, 10));
    const PlanImages binWeb {&bin, true, nullptr, -1};
    // The text depends on the plan as well as on the reading: web appears because it is among the
    // steps, while the firmware shows an arrow only if it changes.
    EXPECT_EQ(versionChangeText(r, binWeb, judgeModule(r, binWeb, {})), "2.10 -> 2.11, web");
    const PlanImages webOnly {nullptr, true, nullptr, -1};
    EXPECT_EQ(versionChangeText(r, webOnly, judgeModule(r, webOnly, {})), "2.10, web");
}

} // namespace

namespace {

// The result has one entry for each reading: the index of an earlier one with the same MAC, or -1.
// Here b, at index 2, points to a at index 0. The two unread ones share an address but have no
// MAC, so they are not matched.
TEST(SameModule, ASecondAddressOfOneMacIsTheSameModule)
{
    ModuleReading a = module(makeVersion(2, 10));
    ModuleReading b = a;
    b.ip = "10.16.0.7";
    ModuleReading other = module(makeVersion(2, 10));
    other.mac = "02-52-C0-A8-10-65";
    ModuleReading unread;
    unread.ip = "192.168.16.150";
    ModuleReading unread2 = unread;
    EXPECT_EQ(earlierReadingsOfSameModule({&a, &other, &b, &unread, &unread2}),
        (std::vector<int> {-1, -1, 0, -1, -1}));
}

TEST(SameModule, ModulesThatAnswerWithoutAMacAreEachTheirOwn)
{
    ModuleReading first = module(makeVersion(2, 10));
    // An empty MAC must not be compared like a real one, or all modules without it would collapse
    // into the first and the others would be dropped as repeats.
    first.mac.clear();
    ModuleReading second = first;
    second.ip = "192.168.16.101";
    ModuleReading third = first;
    third.ip = "10.16.0.7";
    EXPECT_EQ(earlierReadingsOfSameModule({&first, &second, &third}), (std::vector<int> {-1, -1, -1}));
}

} // namespace
