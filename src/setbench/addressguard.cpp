/*
 * Holds back an address change until a discovery has shown which modules are on the network.
 * discoverThen gathers the context and check judges the change against it, so both return before
 * the outcome is known.
 */
#include "setbench/addressguard.h"

#include "discovery/addresscontext.h"
#include "setbench/dialogs.h"

namespace ruvo::setbench {

namespace {
constexpr int kDiscoveryWaitMs = 500;
} // namespace

AddressGuard::AddressGuard(QObject* parent)
    : QObject(parent)
    , like_(kDiscoveryWaitMs, discovery::ScannerSettings::setbench())
    , discover_([](discovery::VRKCScanVarnokDevice& s) { s.scanVarnokDevice(); })
    , adapters_([] { return discovery::localSubnets(); })
{
}

bool AddressGuard::discoverThen(std::function<void(const discovery::AddressContext&)> then)
{
    // The callback keeps `this`, so the guard must still exist when the scan ends. The adapters
    // are read then, not at the start.
    return worker_.start(like_, discover_, [this, then = std::move(then)](discovery::VRKCScanVarnokDevice& found) {
        discovery::AddressContext context;
        context.adapters = adapters_();
        context.discovered = discovery::seenModules(found.deviceList());
        then(context);
    });
}

bool AddressGuard::check(const discovery::AddressChange& change, QWidget* parent, std::function<void()> send)
{
    // change and send are kept in the callback, but parent is a bare pointer and must outlive the
    // discovery.
    return discoverThen([this, change, parent, send = std::move(send)](const discovery::AddressContext& context) {
        const discovery::AddressVerdict verdict = discovery::judgeAddressChange(change, context);
        const QString text = QString::fromStdString(verdict.text);
        switch (verdict.step) {
        case discovery::AddressVerdict::Step::Send:
            send();
            break;
        case discovery::AddressVerdict::Step::Ask:
            if (askYesNo(parent, text, QStringLiteral("Warning")))
                send();
            break;
        case discovery::AddressVerdict::Step::Refuse:
            showMessage(parent, text, QStringLiteral("Error"), BoxIcon::Error);
            break;
        }
        // Comes after send() has returned or the box has been closed, whatever the verdict.
        emit settled();
    });
}

} // namespace ruvo::setbench
