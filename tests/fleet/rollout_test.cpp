// The rollout's brakes: the canaries go first and alone and must prove the
// images, and no new module starts once more upgrades failed than allowed.
#include "fleet/rollout.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::fleet;

namespace {

// Gives the order 0, 1, 2 and so on, so the first targets by index are also the first candidates
// for canaries.
std::vector<std::size_t> inOrder(std::size_t n)
{
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    return order;
}

// Which of `targets` modules may start now.
std::vector<std::size_t> startable(const Rollout& r, std::size_t targets)
{
    std::vector<std::size_t> out;
    // mayStart tells whether a module is permitted to start, not whether it still has to: a module
    // that has started or ended stays in this list.
    for (std::size_t i = 0; i < targets; ++i)
        if (r.mayStart(i))
            out.push_back(i);
    return out;
}

using Indexes = std::vector<std::size_t>;

// The arguments are the canary order, the number of canaries and the failure budget. With 0
// canaries target 3 may start although the ones before it are not judged yet.
TEST(Rollout, WithoutBrakesEveryJudgedModuleStarts)
{
    Rollout r(inOrder(4), 0, {});
    r.judged(3, true);
    EXPECT_TRUE(r.mayStart(3));
    for (std::size_t i = 0; i < 4; ++i)
        r.ended(i, Outcome::Failed, true, "m");
    EXPECT_FALSE(r.halted()) << "no budget: failures never halt";
    EXPECT_EQ(r.canariesPending(), 0);
}

// Canaries are fixed from the front of the order, so a target is only known to be one after all
// targets before it are judged. The others need two things from each canary: an upgraded end and a
// second reading without a problem.
TEST(Rollout, TheCanariesGoAloneAndTheOthersAfterTheyAnswerWithTheNewImages)
{
    Rollout r(inOrder(6), 2, {});
    // A later target read first waits: whether it is a canary is not known yet.
    r.judged(3, true);
    EXPECT_EQ(startable(r, 6), Indexes {});
    r.judged(1, true);
    EXPECT_EQ(startable(r, 6), Indexes {}) << "target 0 may still be a canary";
    r.judged(0, true);
    EXPECT_EQ(startable(r, 6), (Indexes {0, 1}));
    EXPECT_TRUE(r.isCanary(0));
    EXPECT_FALSE(r.isCanary(3));
    EXPECT_EQ(r.canariesPending(), 2);

    // The third argument says whether anything was sent to the module, and the fourth is the text
    // that names it in a halt reason.
    r.ended(0, Outcome::Upgraded, true, "A");
    EXPECT_EQ(r.takeCanariesToConfirm(), Indexes {0});
    EXPECT_EQ(r.takeCanariesToConfirm(), Indexes {}) << "each is read once";
    // An empty problem means that the module answered with the new images.
    r.confirmed(0, "", "A");
    EXPECT_EQ(startable(r, 6), (Indexes {0, 1})) << "one canary still runs";
    r.ended(1, Outcome::Upgraded, true, "B");
    EXPECT_EQ(r.takeCanariesToConfirm(), Indexes {1});
    EXPECT_FALSE(r.mayStart(3)) << "ended upgraded, but not yet read again";
    r.confirmed(1, "", "B");
    EXPECT_EQ(r.canariesPending(), 0);
    EXPECT_TRUE(r.mayStart(3));
    EXPECT_FALSE(r.halted());
}

TEST(Rollout, ACanaryThatDoesNotProveTheImagesHaltsTheRun)
{
    struct Case {
        Outcome outcome;
        const char* problem; // for an upgraded canary read again
        const char* reason;
    };
    // The reason is built from "the canary", the module's text and then either a phrase for the
    // outcome or, for an upgraded one, the problem found when it was read again.
    const Case cases[] = {
        {Outcome::Failed, "", "the canary 02-52-C0-A8-10-64 (192.168.16.100) failed"},
        {Outcome::Absent, "", "the canary 02-52-C0-A8-10-64 (192.168.16.100) was absent"},
        {Outcome::Incomplete, "", "the canary 02-52-C0-A8-10-64 (192.168.16.100) did not finish"},
        {Outcome::Upgraded, "cannot be read after its upgrade: no answer",
            "the canary 02-52-C0-A8-10-64 (192.168.16.100) cannot be read after its upgrade: no answer"},
    };
    for (const Case& c : cases) {
        Rollout r(inOrder(4), 2, {});
        for (std::size_t i = 0; i < 4; ++i)
            r.judged(i, true);
        r.ended(0, c.outcome, true, "02-52-C0-A8-10-64 (192.168.16.100)");
        // An upgraded canary does not halt the run by its end alone; the halt comes when its
        // second reading reports a problem. So the list has to be fetched after `ended`.
        for (std::size_t i : r.takeCanariesToConfirm())
            r.confirmed(i, c.problem, "02-52-C0-A8-10-64 (192.168.16.100)");
        EXPECT_TRUE(r.halted()) << c.reason;
        EXPECT_EQ(r.haltReason(), c.reason);
        EXPECT_EQ(startable(r, 4), Indexes {}) << "not even the other canary starts now";
    }
}

TEST(Rollout, ACanaryAlreadyCurrentHasProvedTheImagesWithoutARead)
{
    Rollout r(inOrder(3), 1, {});
    for (std::size_t i = 0; i < 3; ++i)
        r.judged(i, true);
    // A skipped canary already runs the images, so it is not handed out for a second reading and
    // the others are free at once.
    r.ended(0, Outcome::Skipped, false, "A");
    EXPECT_EQ(r.takeCanariesToConfirm(), Indexes {});
    EXPECT_TRUE(r.mayStart(1));
    EXPECT_TRUE(r.mayStart(2));
}

TEST(Rollout, LeftOutTargetsAreNoCanariesAndTheNextOneInOrderIs)
{
    // Canary order 2, 0, 1, 3 (say, the scan's MAC order); 2 is left out by --type.
    Rollout r({2, 0, 1, 3}, 2, {});
    r.judged(1, true);
    r.judged(0, true);
    EXPECT_EQ(startable(r, 4), Indexes {}) << "target 2 comes first and is not judged yet";
    // False takes target 2 out of the choice, so the two canary places pass to the next in the
    // order, 0 and 1. Only now are both known, and they may start.
    r.judged(2, false);
    EXPECT_EQ(startable(r, 4), (Indexes {0, 1}));
    EXPECT_FALSE(r.isCanary(2));
}

TEST(Rollout, ACanaryThatEndedBeforeItWasKnownToBeOneStillCounts)
{
    Rollout r(inOrder(3), 2, {});
    // Target 1 is absent and ends at once, while target 0 is still being read.
    r.judged(1, true);
    // The end is stored but has no effect yet, since target 0 is not judged. It is weighed when
    // the canaries become known, which is why the halt follows from `judged` and not from `ended`.
    r.ended(1, Outcome::Absent, false, "10.16.0.100");
    EXPECT_FALSE(r.halted());
    r.judged(0, true);
    EXPECT_TRUE(r.halted());
    EXPECT_EQ(r.haltReason(), "the canary 10.16.0.100 was absent");
}

TEST(Rollout, FewerTargetsThanCanariesAreAllCanaries)
{
    // Five canaries are asked for and two exist. The run must not wait for the missing three:
    // nothing is pending once both have been confirmed.
    Rollout r(inOrder(2), 5, {});
    r.judged(0, true);
    r.judged(1, true);
    EXPECT_EQ(startable(r, 2), (Indexes {0, 1}));
    r.ended(0, Outcome::Upgraded, true, "A");
    r.ended(1, Outcome::Upgraded, true, "B");
    for (std::size_t i : r.takeCanariesToConfirm())
        r.confirmed(i, "", "x");
    EXPECT_EQ(r.canariesPending(), 0);
    EXPECT_FALSE(r.halted());
}

TEST(Rollout, OnceMoreUpgradesFailedThanTheBudgetAllowsNoModuleStarts)
{
    // The budget is the number of failures still allowed, so 3 failures go on and the fourth
    // halts. Failures with nothing sent do not count, or the ten refused below would halt the run
    // by themselves.
    Rollout r(inOrder(40), 0, *parseFailureBudget("3"));
    for (std::size_t i = 0; i < 40; ++i)
        r.judged(i, true);
    // Modules refused by the checks before anything was sent are no failed upgrades.
    for (std::size_t i = 30; i < 40; ++i)
        r.ended(i, Outcome::Failed, false, "refused");
    for (std::size_t i = 0; i < 3; ++i)
        r.ended(i, Outcome::Failed, true, "m");
    EXPECT_FALSE(r.halted()) << "3 failed: as many as allowed";
    EXPECT_TRUE(r.mayStart(5));
    r.ended(3, Outcome::Failed, true, "m");
    ASSERT_TRUE(r.halted());
    EXPECT_EQ(r.haltReason(), "4 upgrades failed, more than --max-failed 3 allows");
    EXPECT_EQ(startable(r, 40), Indexes {});
    r.ended(4, Outcome::Failed, true, "m");
    EXPECT_EQ(r.haltReason(), "4 upgrades failed, more than --max-failed 3 allows") << "the first reason stays";
}

TEST(Rollout, APercentageIsOfTheTargets)
{
    // The share is taken of all targets in the order, judged or not: 5% of 100 allows 5, and the
    // sixth failure halts. For a percentage the reason adds the number it came to.
    Rollout r(inOrder(100), 0, *parseFailureBudget("5%"));
    for (std::size_t i = 0; i < 5; ++i)
        r.ended(i, Outcome::Failed, true, "m");
    EXPECT_FALSE(r.halted());
    r.ended(5, Outcome::Failed, true, "m");
    EXPECT_EQ(r.haltReason(), "6 upgrades failed, more than --max-failed 5% allows (5 of 100 modules)");
}

TEST(Rollout, AfterAnInterruptNothingHaltsTheRunAnyMore)
{
    // Both brakes would act here: the only canary fails, and one failure is more than a budget of
    // 0. stopHalting has to switch off both.
    Rollout r(inOrder(4), 1, *parseFailureBudget("0"));
    r.stopHalting();
    r.judged(0, true);
    r.ended(0, Outcome::Failed, true, "m");
    EXPECT_FALSE(r.halted());
}

TEST(CanaryOrder, GivenAddressesInTheirOrderThenTheScansInMacOrder)
{
    // Two given, three from the scan (listed by address); the scan's MAC order differs.
    const std::vector<std::string> addresses {"10.0.0.9", "10.0.0.1", "192.168.16.5", "192.168.16.6", "192.168.16.7"};
    const std::vector<std::string> byMac {"192.168.16.7", "10.0.0.1", "192.168.16.5", "192.168.16.6"};
    EXPECT_EQ(canaryOrder(addresses, 2, byMac), (Indexes {0, 1, 4, 2, 3}))
        << "a given address the scan found too keeps its given place";
    // When all addresses are given and there was no scan, the order is simply theirs, and no
    // addresses give an empty order.
    EXPECT_EQ(canaryOrder(addresses, 5, {}), (Indexes {0, 1, 2, 3, 4}));
    EXPECT_EQ(canaryOrder({}, 0, {}), Indexes {});
}

} // namespace
