#pragma once
// Writes an image file into a test's temporary folder, for a window to open.
#include "common/core/bytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ruvo::reflasher::test {

inline QString writeFile(const QTemporaryDir& dir, const char* name, const ByteBuffer& bytes)
{
    const QString path = dir.path() + QLatin1Char('/') + QString::fromLatin1(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

} // namespace ruvo::reflasher::test
