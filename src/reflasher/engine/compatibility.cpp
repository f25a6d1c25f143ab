/*
 * Decides whether an image may go onto a device, from the values the device reported and those in
 * the image header. The checks run from hard refusals to the downgrade question, and the first one
 * that fails gives the verdict. Module and I2C device share the rules and differ only in the
 * wording of some texts.
 */
#include "compatibility.h"

namespace ruvo::reflasher {

namespace {

struct Texts {
    const char* typeMismatch;
    const char* olderFirmware;
    const char* olderHardware;
    const char* question;
};

// The module's hardware text is spelled "hadware", as users have always seen it.
constexpr Texts kModuleTexts {
    "Type mismatch. This firmware file is not for this device !",
    "Older version not valid. Actual firmware of the device must be at least ",
    "Older hardware version not valid. Actual hadware of the device must be at least ",
    "You are downgrading ! Continue?",
};
constexpr Texts kI2CTexts {
    "Type mismatch. This firmware file is not for this I2C device !",
    "Older version not valid. Actual firmware of the I2C device must be at least ",
    "Older hardware version not valid. Actual hardware of the I2C device must be at least ",
    "I2C device: You are downgrading ! Continue?",
};
constexpr const char* kToBeUpgraded = " to be upgraded with this file !";

CheckVerdict refuse(std::string text) { return {CheckVerdict::Kind::Refuse, std::move(text)}; }

// The major version is what lies above the low 16 bits: 0x00020005 gives 2.
int majorOf(VersionValue v) { return v >> 16; }

} // namespace

CheckVerdict checkImage(DeviceKind device, const DeviceValues& values, const ImageHeader& image, bool batch)
{
    const Texts& texts = device == DeviceKind::Module ? kModuleTexts : kI2CTexts;
    if (values.type != image.imageType)
        return refuse(texts.typeMismatch);
    if (values.firmware < image.lowestFirmware)
        return refuse(texts.olderFirmware + versionText(image.lowestFirmware) + kToBeUpgraded);
    // A bound counts only when both sides are known; a device that reports no hardware version
    // passes both hardware checks.
    if (values.hardware != kNoVersion && image.lowestHardware != kNoVersion && values.hardware < image.lowestHardware)
        return refuse(texts.olderHardware + versionText(image.lowestHardware) + kToBeUpgraded);
    if (values.hardware != kNoVersion && image.highestHardware != kNoVersion
        && values.hardware > image.highestHardware)
        return refuse("This firmware is not compatible with your hardware version.\r\n"
                      "The hardware version must be less or equal than "
            + versionText(image.highestHardware) + kToBeUpgraded);
    // The same version again is no downgrade and is accepted without a question.
    if (values.firmware <= image.imageFirmware)
        return {};
    // From here on the image is older. With 0x00020005 on the device, 0x00010009 is refused (2
    // against 1), while 0x00020003 goes on to the question.
    if (majorOf(values.firmware) != majorOf(image.imageFirmware))
        return refuse("You cannot downgrade to this version !");
    // Batch mode skips only the question; the refusals above hold there too.
    if (batch)
        return {};
    return {CheckVerdict::Kind::Ask, texts.question};
}

} // namespace ruvo::reflasher
