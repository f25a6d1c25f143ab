/*
 * Decides which modules may start, from what the runner reports. judged() lets decide() mark the
 * canaries, ended() records outcomes and counts failed upgrades, and takeCanariesToConfirm() with
 * confirmed() covers the second read of upgraded canaries. mayStart() only looks at the state
 * these calls leave behind. A halt is final: its reason is set once and not cleared.
 */
#include "rollout.h"

#include <algorithm>
#include <map>

namespace ruvo::fleet {

std::vector<std::size_t> canaryOrder(const std::vector<std::string>& addresses, std::size_t given,
    const std::vector<std::string>& scannedByMac)
{
    std::vector<std::size_t> order;
    std::map<std::string, std::size_t> indexOf;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        indexOf.emplace(addresses[i], i);
        if (i < given)
            order.push_back(i);
    }
    std::vector<char> taken(addresses.size(), 0);
    for (std::size_t i : order)
        taken[i] = 1;
    // Skips indexes already placed, so each target appears exactly once. With addresses A, B, C,
    // D, two of them given and the scan order D, B, C, the result is 0, 1, 3, 2.
    const auto take = [&](std::size_t i) {
        if (!taken[i])
            order.push_back(i);
        taken[i] = 1;
    };
    for (const auto& address : scannedByMac)
        if (const auto at = indexOf.find(address); at != indexOf.end())
            take(at->second);
    // Anything else (not expected) keeps the targets' order.
    for (std::size_t i = 0; i < addresses.size(); ++i)
        take(i);
    return order;
}

namespace {

std::string canaryEnding(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Failed: return "failed";
    case Outcome::Absent: return "was absent";
    case Outcome::Incomplete: return "did not finish";
    default: return "did not start";
    }
}

} // namespace

Rollout::Rollout(std::vector<std::size_t> order, int canaries, FailureBudget budget)
    : order_(std::move(order))
    , canaries_(std::max(0, canaries))
    , budget_(std::move(budget))
    , judged_(order_.size(), Judged::Unknown)
    , isCanary_(order_.size(), 0)
    , ended_(order_.size())
    , labels_(order_.size())
    , proof_(order_.size(), Proof::None)
{
    // With no canaries this decides at once, so the modules need not wait for each other's
    // judgement.
    decide();
}

void Rollout::judged(std::size_t index, bool inRun)
{
    judged_.at(index) = inRun ? Judged::InRun : Judged::LeftOut;
    decide();
}

// Marks the canaries as far as the judged targets tell them.
void Rollout::decide()
{
    if (decided_)
        return;
    int found = 0;
    for (std::size_t index : order_) {
        if (found == canaries_)
            break;
        // An unread target may still turn out to be a canary, so the walk stops here. With two
        // canaries wanted and only the second of three targets unread, the first is marked and the
        // third has to wait.
        if (judged_[index] == Judged::Unknown)
            return;
        if (judged_[index] == Judged::LeftOut)
            continue;
        ++found;
        // Each call walks from the start again, so canaries marked earlier are not counted twice.
        // A target may have ended before it was known as a canary; it is settled now.
        if (!isCanary_[index]) {
            isCanary_[index] = 1;
            ++canaryCount_;
            settleCanary(index);
        }
    }
    // Also reached when the targets run out, with fewer canaries than asked for.
    decided_ = true;
}

Rollout::Decision Rollout::decision(std::size_t index) const
{
    if (isCanary_.at(index))
        return Decision::Canary;
    return decided_ ? Decision::Other : Decision::NotYet;
}

bool Rollout::mayStart(std::size_t index) const
{
    if (halted())
        return false;
    switch (decision(index)) {
    case Decision::Canary: return true;
    case Decision::Other: return canariesPending() == 0;
    case Decision::NotYet: return false;
    }
    return false;
}

void Rollout::ended(std::size_t index, Outcome outcome, bool started, const std::string& label)
{
    ended_.at(index) = outcome;
    labels_[index] = label;
    // Only upgrades that had started count against the budget. If it allows 2, the third failure
    // halts the run. This comes before the canary is settled, so the budget's reason is the one
    // kept.
    if (started && outcome == Outcome::Failed) {
        ++failedUpgrades_;
        if (budget_.limited() && failedUpgrades_ > budget_.allowed(order_.size()))
            halt(overBudgetText(budget_, order_.size(), failedUpgrades_, "upgrade"));
    }
    if (isCanary_[index])
        settleCanary(index);
}

// A canary that ended: upgraded ones are read again, current ones have proved
// the images already, anything else halts the run.
void Rollout::settleCanary(std::size_t index)
{
    // Called from both decide() and ended(), whichever comes last; a canary already settled is
    // left alone, so it is counted as proved only once.
    if (!ended_[index] || proof_[index] != Proof::None)
        return;
    switch (*ended_[index]) {
    case Outcome::Upgraded: proof_[index] = Proof::ToConfirm; break;
    case Outcome::Skipped:
        proof_[index] = Proof::Proved;
        ++proved_;
        break;
    default:
        proof_[index] = Proof::Failed;
        halt("the canary " + labels_[index] + " " + canaryEnding(*ended_[index]));
        break;
    }
}

std::vector<std::size_t> Rollout::takeCanariesToConfirm()
{
    std::vector<std::size_t> out;
    for (std::size_t index : order_)
        if (isCanary_[index] && proof_[index] == Proof::ToConfirm) {
            // The change of state hands each canary out once, and confirmed() accepts only
            // canaries in this state.
            proof_[index] = Proof::Confirming;
            out.push_back(index);
        }
    return out;
}

void Rollout::confirmed(std::size_t index, const std::string& problem, const std::string& label)
{
    if (proof_.at(index) != Proof::Confirming)
        return;
    proof_[index] = problem.empty() ? Proof::Proved : Proof::Failed;
    if (problem.empty())
        ++proved_;
    else
        halt("the canary " + label + " " + problem);
}

int Rollout::canariesPending() const
{
    // Until all canaries are known, the number asked for stands in. With 3 asked for and 2 in the
    // run, it falls to 2 once decided, less those proved. A failed canary stays pending.
    return (decided_ ? canaryCount_ : canaries_) - proved_;
}

void Rollout::halt(std::string reason)
{
    // The first reason stands; later ones are ignored.
    if (halting_ && !halted())
        haltReason_ = std::move(reason);
}

} // namespace ruvo::fleet
