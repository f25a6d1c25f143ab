#pragma once
// Which judged modules may start their upgrade: the canaries first and alone
// (--canary), and no new module once more upgrades failed than the error budget
// allows (--max-failed). Pure: the runner says how each module was judged and
// how it ended; the rollout answers whether a module may start, and whether and
// why the run halted.
//
// The canaries are the first N targets in canary order that are in the run
// (left out by --type or --name they are no canaries). The other modules start
// only when every canary ended upgraded (or was already current) and, read
// again, answers with the new images; anything else halts the run.
#include "summary.h"

#include "common/runcontrol/runstop.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ruvo::fleet {

// The targets' indexes in the order canaries are taken: the addresses that
// were given, in their order, then those only the scan found, in MAC order.
std::vector<std::size_t> canaryOrder(const std::vector<std::string>& addresses, std::size_t given,
    const std::vector<std::string>& scannedByMac);

class Rollout {
public:
    // `order`: canaryOrder's indexes of all `targets`; `canaries` of them go first.
    Rollout(std::vector<std::size_t> order, int canaries, FailureBudget budget);

    // The module was read and judged: in the run, or left out by --type/--name.
    void judged(std::size_t index, bool inRun);
    // True when the module, judged to be upgraded, may start now.
    bool mayStart(std::size_t index) const;
    // True when the module is known to be one of the canaries.
    bool isCanary(std::size_t index) const { return decision(index) == Decision::Canary; }

    // A module in the run ended, started or not; `label` names it in a halt's reason.
    void ended(std::size_t index, Outcome outcome, bool started, const std::string& label);
    // Canaries that ended upgraded and are to be read again, each once.
    std::vector<std::size_t> takeCanariesToConfirm();
    // The read after a canary's upgrade; `problem` empty when it answers with the new images.
    void confirmed(std::size_t index, const std::string& problem, const std::string& label);

    // After an interrupt the run stops for that reason: nothing halts it any more.
    void stopHalting() { halting_ = false; }
    bool halted() const { return !haltReason_.empty(); }
    const std::string& haltReason() const { return haltReason_; }
    // Canaries that have not yet proved the images (0 once the others may start).
    int canariesPending() const;

private:
    enum class Judged : char { Unknown, InRun, LeftOut };
    enum class Proof : char { None, ToConfirm, Confirming, Proved, Failed };
    enum class Decision { Canary, Other, NotYet };

    Decision decision(std::size_t index) const;
    void decide();
    void settleCanary(std::size_t index);
    void halt(std::string reason);

    std::vector<std::size_t> order_;
    int canaries_;
    FailureBudget budget_;
    std::vector<Judged> judged_;               // by target index
    std::vector<char> isCanary_;               // by target index
    std::vector<std::optional<Outcome>> ended_; // by target index: how it ended
    std::vector<std::string> labels_;          // by target index, once ended
    std::vector<Proof> proof_;                 // by target index, for canaries
    bool decided_ = false;                     // every canary is known
    int canaryCount_ = 0;
    int proved_ = 0;                           // canaries that proved the images
    bool halting_ = true;
    int failedUpgrades_ = 0;
    std::string haltReason_;
};

} // namespace ruvo::fleet
