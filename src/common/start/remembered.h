#pragma once
// What a program remembers for its user between runs (the last address, port
// and folders), kept with QSettings in the user's XDG config folder:
// $XDG_CONFIG_HOME/Ruvo-TCP tools/<program>.conf (~/.config/... by default).
#include <QString>
#include <QStringList>
#include <QVariant>

namespace ruvo {

class Remembered {
public:
    explicit Remembered(const QString& program);

    QString text(const QString& key, const QString& fallback = {}) const;
    int number(const QString& key, int fallback) const;
    void set(const QString& key, const QVariant& value);

    // The folder of the last file chosen under `key`, or `fallback` when there
    // is none or it is gone.
    QString folder(const QString& key, const QString& fallback) const;
    // Remembers the folder `filePath` lies in; an empty path changes nothing.
    void rememberFolderOf(const QString& key, const QString& filePath);

    // The addresses used last under `key`, newest first (at most kRecentLimit).
    QStringList recent(const QString& key) const;
    // Puts `address` first in that list; an empty text changes nothing.
    void rememberRecent(const QString& key, const QString& address);

private:
    QString program_;
};

// How many recent addresses a program offers.
inline constexpr int kRecentLimit = 10;

// `list` with `entry` moved (or added) to the front, without repeats and cut
// to `limit` entries; an empty entry leaves the list as it is.
QStringList withRecent(QStringList list, const QString& entry, int limit = kRecentLimit);

// Where the remembered values go: a test points this at a folder of its own.
void setRememberedFolder(const QString& folder);

} // namespace ruvo
