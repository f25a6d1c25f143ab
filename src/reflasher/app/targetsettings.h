#pragma once
// The process-wide target of Reflasher: the module, the I2C device behind it,
// the three image paths and the batch flag. Written by the command line and by
// the dialogs, read by the main window. "0" and "-1" are marker texts.
#include <QString>
#include <QStringList>

namespace ruvo::reflasher {

inline const QString kNoTarget = QStringLiteral("0");
inline const QString kNoI2CAddress = QStringLiteral("-1");

struct TargetSettings {
    QString targetIp = kNoTarget;
    QString targetI2CAddress = kNoI2CAddress;
    QString binPath = kNoTarget;
    QString bi2Path = kNoTarget;
    QString webPath = kNoTarget;
    bool batchMode = false;
    bool allowEmptyWeb = false; // -AllowEmptyWeb: a batch run may upload a web image with no file
    // The paths looked at for a command-line image that was found nowhere (empty otherwise).
    QStringList binTried;
    QStringList bi2Tried;
    QStringList webTried;

    // The I2C address as the engine takes it: -1 when none.
    int i2cAddressValue() const;

    bool operator==(const TargetSettings&) const = default;
};

TargetSettings& targetSettings();

} // namespace ruvo::reflasher
