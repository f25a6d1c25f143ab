#pragma once
// Setbench's address changes judged before they are sent: a discovery on a
// worker thread (the window keeps answering), then the address check against
// it and this computer's adapters. A refusal is shown in a box; a new subnet
// this computer would not reach is sent only when the user says so.
#include "discovery/addresscheck.h"
#include "discovery/backgroundscan.h"
#include "discovery/scanner.h"

#include <QObject>

#include <functional>
#include <vector>

class QWidget;

namespace ruvo::setbench {

class AddressGuard : public QObject {
    Q_OBJECT
public:
    using DiscoverFunction = std::function<void(discovery::VRKCScanVarnokDevice& scanner)>;
    using AdaptersFunction = std::function<std::vector<discovery::LocalSubnet>()>;

    explicit AddressGuard(QObject* parent = nullptr);

    // Tests replace the discovery (it runs on the worker thread) and the adapters.
    void setDiscoverFunction(DiscoverFunction f) { discover_ = std::move(f); }
    void setAdaptersFunction(AdaptersFunction f) { adapters_ = std::move(f); }
    bool running() const { return worker_.running(); }

    // Discovers, then calls `then` with the context of a change made right now.
    // False, and nothing started, while a discovery still runs.
    bool discoverThen(std::function<void(const discovery::AddressContext&)> then);

    // Judges `change` after a discovery and calls `send` when it may go out; a
    // refusal or the user's No is shown in a box over `parent`.
    bool check(const discovery::AddressChange& change, QWidget* parent, std::function<void()> send);

signals:
    // A check or discovery has ended (sent, refused or declined).
    void settled();

private:
    discovery::VRKCScanVarnokDevice like_;
    DiscoverFunction discover_;
    AdaptersFunction adapters_;
    discovery::BackgroundScan worker_ {this};
};

} // namespace ruvo::setbench
