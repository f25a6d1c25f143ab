#include "scalelimits.h"

#include <algorithm>

namespace ruvo::fleet {

ScalePlan planForOpenFiles(std::uint64_t openFilesLimit, int wantedParallel)
{
    const std::uint64_t spare
        = openFilesLimit > std::uint64_t(kFilesOfTheProgram) ? openFilesLimit - kFilesOfTheProgram : 0;
    // Far above any --parallel: no need to count further.
    const int slots = static_cast<int>(std::min<std::uint64_t>(spare / kFilesPerModule, 1u << 20));
    ScalePlan plan;
    plan.parallel = std::max(1, std::min(wantedParallel, slots / 2));
    plan.lowered = plan.parallel < wantedParallel;
    // Reads and upgrades overlap (a module is upgraded as soon as it was read), so
    // they share the slots.
    plan.reads = std::max(1, std::min(std::max(plan.parallel, kMinimumReads), slots - plan.parallel));
    return plan;
}

std::string loweredParallelText(int wanted, const ScalePlan& plan, std::uint64_t softLimit, std::uint64_t hardLimit)
{
    return "--parallel " + std::to_string(wanted) + " lowered to " + std::to_string(plan.parallel)
        + ": the open-files limit is " + std::to_string(softLimit) + " (hard limit " + std::to_string(hardLimit)
        + "), and each module in flight holds up to " + std::to_string(kFilesPerModule) + " files";
}

} // namespace ruvo::fleet
