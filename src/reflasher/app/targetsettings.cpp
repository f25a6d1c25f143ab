/*
 * Holds the one target shared by the whole process and reads its I2C address text as a number.
 */
#include "reflasher/app/targetsettings.h"

namespace ruvo::reflasher {

int TargetSettings::i2cAddressValue() const
{
    bool ok = false;
    // Base 10 only: "48" gives 48, while "0x30" or an empty text gives -1.
    const int value = targetI2CAddress.toInt(&ok);
    return ok ? value : -1;
}

TargetSettings& targetSettings()
{
    static TargetSettings settings;
    return settings;
}

} // namespace ruvo::reflasher
