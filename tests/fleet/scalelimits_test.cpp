// How many modules are read and upgraded at a time within the open-files limit.
#include "fleet/scalelimits.h"

#include <gtest/gtest.h>

using namespace ruvo::fleet;

TEST(ScaleLimits, ParallelIsLoweredOnlyWhenTheLimitCannotHoldIt)
{
    const struct {
        std::uint64_t limit;
        int wanted;
        int parallel;
        int reads;
        bool lowered;
    } cases[] = {
        {1048576, 1000, 1000, 1000, false}, // a raised limit holds a thousand engines and their reads
        {4096, 1000, 403, 403, true},      // half of 4096 - 64 for engines of 5 files each
        {1024, 1000, 96, 96, true},        // Debian's default soft limit, when the hard one is no higher
        {1024, 16, 16, 64, false},         // the default --parallel: reads still 64 at a time
        {1024, 96, 96, 96, false},
        {1024, 120, 96, 96, true},
        {100, 16, 3, 7, true},             // 36 files: three engines, seven reads
        {10, 16, 1, 1, true},              // not even the program's own: one at a time all the same
    };
    for (const auto& c : cases) {
        const ScalePlan plan = planForOpenFiles(c.limit, c.wanted);
        EXPECT_EQ(plan.parallel, c.parallel) << c.limit << " " << c.wanted;
        EXPECT_EQ(plan.reads, c.reads) << c.limit << " " << c.wanted;
        EXPECT_EQ(plan.lowered, c.lowered) << c.limit << " " << c.wanted;
        // What is in flight at once stays within the limit (above the program's own).
        if (c.limit > 64 + 6) {
            EXPECT_LE(std::uint64_t(plan.parallel) * (kFilesPerModule + kLockFilesPerModule)
                    + std::uint64_t(plan.reads) * kFilesPerModule + kFilesOfTheProgram,
                c.limit);
        }
    }
}

TEST(ScaleLimits, TheNoteNamesBothLimitsAndWhy)
{
    const ScalePlan plan = planForOpenFiles(1024, 1000);
    EXPECT_EQ(loweredParallelText(1000, plan, 1024, 1024),
        "--parallel 1000 lowered to 96: the open-files limit is 1024 (hard limit 1024), and each module "
        "upgraded holds up to 5 files");
}
