/*
 * Opens a QSettings object anew for each read or write, so nothing is cached here and a call to
 * setRememberedFolder, which QSettings applies only to objects made later, counts from the next
 * access on. The readers check what they get: an unusable number or a vanished folder gives the
 * caller's fallback.
 */
#include "common/start/remembered.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace ruvo {

namespace {

const QString kOrganization = QStringLiteral("Ruvo-TCP tools");

QSettings settingsOf(const QString& program)
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganization, program);
}

} // namespace

Remembered::Remembered(const QString& program)
    : program_(program)
{
}

QString Remembered::text(const QString& key, const QString& fallback) const
{
    return settingsOf(program_).value(key, fallback).toString();
}

int Remembered::number(const QString& key, int fallback) const
{
    bool ok = false;
    const int value = settingsOf(program_).value(key, fallback).toInt(&ok);
    // A stored text such as "80a" is no integer: it clears ok and gives the fallback.
    return ok ? value : fallback;
}

void Remembered::set(const QString& key, const QVariant& value)
{
    settingsOf(program_).setValue(key, value);
}

QString Remembered::folder(const QString& key, const QString& fallback) const
{
    const QString folder = text(key);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : fallback;
}

void Remembered::rememberFolderOf(const QString& key, const QString& filePath)
{
    if (!filePath.isEmpty())
        set(key, QFileInfo(filePath).absolutePath());
}

QStringList Remembered::recent(const QString& key) const
{
    QStringList list = settingsOf(program_).value(key).toStringList();
    // Empty texts and repeats go before the cut, so they use up none of the kRecentLimit places.
    list.removeAll(QString());
    list.removeDuplicates();
    return list.mid(0, kRecentLimit);
}

void Remembered::rememberRecent(const QString& key, const QString& address)
{
    if (!address.isEmpty())
        set(key, withRecent(recent(key), address));
}

QStringList withRecent(QStringList list, const QString& entry, int limit)
{
    if (entry.isEmpty())
        return list;
    // Removing first turns a repeat into a move: C added to A, B, C gives C, A, B. A new entry in
    // a full list pushes the last one out.
    list.removeAll(entry);
    list.prepend(entry);
    return list.mid(0, limit);
}

void setRememberedFolder(const QString& folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
}

} // namespace ruvo
