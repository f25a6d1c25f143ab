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
    return worker_.start(like_, discover_, [this, then = std::move(then)](discovery::VRKCScanVarnokDevice& found) {
        discovery::AddressContext context;
        context.adapters = adapters_();
        context.discovered = discovery::seenModules(found.deviceList());
        then(context);
    });
}

bool AddressGuard::check(const discovery::AddressChange& change, QWidget* parent, std::function<void()> send)
{
    return discoverThen([this, change, parent, send = std::move(send)](const discovery::AddressContext& context) {
        const auto findings = discovery::checkAddressChange(change, context);
        if (findings.empty()) {
            send();
        } else if (discovery::onlyUnreachable(findings)) {
            if (askYesNo(parent, QString::fromStdString(discovery::unreachableQuestion(findings.front().reason)),
                    QStringLiteral("Warning")))
                send();
        } else {
            showMessage(parent,
                QStringLiteral("The address was not changed: %1.")
                    .arg(QString::fromStdString(discovery::findingsText(findings))),
                QStringLiteral("Error"), BoxIcon::Error);
        }
        emit settled();
    });
}

} // namespace ruvo::setbench
