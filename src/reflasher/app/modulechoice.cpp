#include "reflasher/app/modulechoice.h"

#include "common/network/iptext.h"
#include "common/start/remembered.h"
#include "common/widgets/recentvalues.h"
#include "reflasher/app/targetsettings.h"

#include <QLineEdit>

#include <memory>

namespace ruvo::reflasher {

namespace {

// The recent module addresses, newest first; "address" held the last one alone before.
const QString kRecentAddressesKey = QStringLiteral("addresses");
const QString kLastAddressKey = QStringLiteral("address");

} // namespace

ModuleChoice::ModuleChoice(
    QLineEdit& field, const discovery::VRKCScanVarnokDevice& scanner, QObject* receiver, WindowHooks hooks)
    : field_(field)
    , scanner_(scanner)
    , hooks_(std::move(hooks))
    , worker_(receiver)
{
    lookup_ = [](discovery::VRKCScanVarnokDevice& s, const std::string& address) {
        return s.scanVarnokDeviceAt(address);
    };
    // Enter and a pick from the recent addresses confirm the address; leaving
    // the field confirms it only after a change.
    history_ = new widgets::RecentValues(field_, QStringLiteral("Recent module addresses"));
    QObject::connect(&field_, &QLineEdit::returnPressed, &fieldConnections_, [this] { confirmTyped(); });
    QObject::connect(&field_, &QLineEdit::editingFinished, &fieldConnections_, [this] {
        if (field_.isModified())
            confirmTyped();
    });
    QObject::connect(history_, &widgets::RecentValues::picked, &fieldConnections_, [this] { confirmTyped(); });
}

void ModuleChoice::confirmTyped()
{
    field_.setModified(false);
    // Nothing typed reaches a running upgrade.
    if (hooks_.upgradeRunning())
        return;
    const QString typed = field_.text().trimmed();
    // The module already chosen keeps its I2C choice; an address being asked is not asked twice.
    if ((typed == targetSettings().targetIp && typed != kNoTarget)
        || (!typed.isEmpty() && (typed == askedAddress_ || typed == waitingAddress_)))
        return;
    // Until the module there answers, nothing is chosen: Start must not upgrade
    // the module shown before.
    hooks_.forgetModule();
    if (typed.isEmpty())
        return;
    if (!checkIpText(typed.toStdString())) {
        hooks_.say(QStringLiteral("Invalid IP address: ") + typed);
        return;
    }
    startLookup(typed);
}

void ModuleChoice::chose(const QString& address, const std::array<std::uint8_t, 6>& mac)
{
    dropLookups();
    chosenMac_.emplace(address, mac);
    rememberAddress(address);
}

void ModuleChoice::forget()
{
    dropLookups();
    chosenMac_.reset();
}

void ModuleChoice::dropLookups()
{
    ++lookupCount_;
    waitingAddress_.clear();
    askedAddress_.clear();
}

const std::array<std::uint8_t, 6>* ModuleChoice::macAt(const QString& address) const
{
    return chosenMac_ && chosenMac_->first == address ? &chosenMac_->second : nullptr;
}

void ModuleChoice::startLookup(const QString& address)
{
    const int lookup = lookupCount_;
    // Written on the worker thread, read once the worker has handed its scanner back.
    auto request = std::make_shared<discovery::AddressedRequest>(discovery::AddressedRequest::NotSent);
    const bool started = worker_.start(
        scanner_,
        [f = lookup_, a = address.toStdString(), request](discovery::VRKCScanVarnokDevice& s) {
            if (f)
                *request = f(s, a);
        },
        [this, address, lookup, request](discovery::VRKCScanVarnokDevice& found) {
            typedModuleFound(found, address, lookup, *request);
        });
    if (started)
        askedAddress_ = address;
    else
        waitingAddress_ = address; // asked when the lookup under way has ended
}

void ModuleChoice::typedModuleFound(
    discovery::VRKCScanVarnokDevice& found, const QString& address, int lookup, discovery::AddressedRequest request)
{
    askedAddress_.clear(); // only one lookup runs at a time: this one
    if (lookup != lookupCount_ || hooks_.upgradeRunning()) {
        // Another address was typed, or a module picked, or an upgrade started meanwhile.
        const QString next = std::exchange(waitingAddress_, QString());
        if (!next.isEmpty())
            startLookup(next);
        return;
    }
    if (request == discovery::AddressedRequest::Broadcast) {
        hooks_.say(address + QStringLiteral(" is a broadcast address: nothing was sent. Type the address of one module."));
        return;
    }
    const auto typed = parseIpText(address.toStdString());
    for (const auto& device : found.deviceList()) {
        if (typed && device->ip == *typed) {
            hooks_.found(*device);
            return;
        }
    }
    hooks_.say(QStringLiteral("No module answered at ") + address + QStringLiteral("."));
}

QStringList ModuleChoice::recentAddresses() const
{
    if (rememberedProgram_.isEmpty())
        return {};
    const Remembered remembered(rememberedProgram_);
    const QStringList recent = remembered.recent(kRecentAddressesKey);
    return recent.isEmpty() ? withRecent({}, remembered.text(kLastAddressKey)) : recent;
}

void ModuleChoice::rememberAddress(const QString& address)
{
    if (rememberedProgram_.isEmpty())
        return;
    Remembered(rememberedProgram_).rememberRecent(kRecentAddressesKey, address);
    showRecentAddresses();
}

void ModuleChoice::showRecentAddresses() { history_->setValues(recentAddresses()); }

} // namespace ruvo::reflasher
