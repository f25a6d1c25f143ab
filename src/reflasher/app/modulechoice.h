#pragma once
// The module the main window's address field chooses. A confirmed address is
// asked for on a worker thread with a scanner of its own: one lookup runs at a
// time, the address typed meanwhile waits for it, and only the latest one
// counts. The recent addresses fill the field's drop-down; the chosen module's
// MAC address is kept with the address it answered at, for its lock.
#include "discovery/backgroundscan.h"
#include "discovery/records.h"
#include "discovery/scanner.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

class QLineEdit;

namespace ruvo::widgets {
class RecentValues;
}

namespace ruvo::reflasher {

class ModuleChoice {
public:
    // Asks for the module at a typed address; runs on a worker thread with a
    // scanner of its own, whose deviceList then holds what answered. It tells
    // whether the request went out (the system refuses a broadcast address).
    using Lookup
        = std::function<discovery::AddressedRequest(discovery::VRKCScanVarnokDevice& scanner, const std::string& address)>;

    // What the window does for the choice.
    struct WindowHooks {
        std::function<bool()> upgradeRunning;
        // The module at a typed address answered: the window shows it.
        std::function<void(const discovery::VRKCVarnokDevice& device)> found;
        // No module is chosen now: Start waits for one.
        std::function<void()> forgetModule;
        // A line of the state text.
        std::function<void(const QString& line)> say;
    };

    // `scanner`: the window's, whose wait time and settings each lookup's scanner
    // takes; `receiver`: the window, on whose thread a lookup's answer arrives.
    ModuleChoice(QLineEdit& field, const discovery::VRKCScanVarnokDevice& scanner, QObject* receiver, WindowHooks hooks);

    void setLookup(Lookup f) { lookup_ = std::move(f); }
    // Recent addresses are remembered per user under this program name; empty: none.
    void setRememberedProgram(const QString& program) { rememberedProgram_ = program; }
    // True while a typed address is being asked for.
    bool lookingUp() const { return worker_.running(); }

    // The field's address confirmed (Enter, a pick from the drop-down, or
    // leaving the field after a change): the module there, if it answers,
    // becomes the target. The address of the module already chosen changes nothing.
    void confirmTyped();
    // A module chosen (from the scan dialog or a typed address): the lookups
    // under way no longer count, and its address is remembered.
    void chose(const QString& address, const std::array<std::uint8_t, 6>& mac);
    // Nothing chosen; the lookups under way no longer count.
    void forget();
    // A typed address still being asked for, or waiting to be, no longer counts.
    void dropLookups();
    // The chosen module's MAC address when it answered at `address`.
    const std::array<std::uint8_t, 6>* macAt(const QString& address) const;

    QStringList recentAddresses() const;
    void rememberAddress(const QString& address);
    void showRecentAddresses();

private:
    void startLookup(const QString& address);
    void typedModuleFound(discovery::VRKCScanVarnokDevice& found, const QString& address, int lookup,
        discovery::AddressedRequest request);

    QLineEdit& field_;
    const discovery::VRKCScanVarnokDevice& scanner_;
    WindowHooks hooks_;
    Lookup lookup_;
    QString rememberedProgram_;
    widgets::RecentValues* history_ = nullptr; // the field's drop-down
    discovery::BackgroundScan worker_;
    // The field's connections end with the choice: the window's own end hides
    // it, and the field's focus-out then reaches nothing that has gone.
    QObject fieldConnections_;
    // Counts lookups and picks: a lookup's answer counts only while it is the latest.
    int lookupCount_ = 0;
    QString waitingAddress_;
    QString askedAddress_; // the address of the lookup under way
    std::optional<std::pair<QString, std::array<std::uint8_t, 6>>> chosenMac_;
};

} // namespace ruvo::reflasher
