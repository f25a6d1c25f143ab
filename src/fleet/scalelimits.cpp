#include "scalelimits.h"

#include <algorithm>

namespace ruvo::fleet {

ScalePlan planForOpenFiles(std::uint64_t openFilesLimit, int wantedParallel)
{
    // Far above any --parallel: no need to count further.
    const std::uint64_t spare = std::min<std::uint64_t>(
        openFilesLimit > std::uint64_t(kFilesOfTheProgram) ? openFilesLimit - kFilesOfTheProgram : 0, 1u << 24);
    const int upgrading = kFilesPerModule + kLockFilesPerModule;
    ScalePlan plan;
    // Half the files for the upgrades.
    plan.parallel = std::max(1, std::min<int>(wantedParallel, static_cast<int>(spare / 2 / upgrading)));
    plan.lowered = plan.parallel < wantedParallel;
    // Reads and upgrades overlap (a module is upgraded as soon as it was read), so
    // they share the files.
    const std::uint64_t used = std::uint64_t(plan.parallel) * upgrading;
    const int readSlots = static_cast<int>(spare > used ? (spare - used) / kFilesPerModule : 0);
    plan.reads = std::max(1, std::min(std::max(plan.parallel, kMinimumReads), readSlots));
    return plan;
}

std::string loweredParallelText(int wanted, const ScalePlan& plan, std::uint64_t softLimit, std::uint64_t hardLimit)
{
    return "--parallel " + std::to_string(wanted) + " lowered to " + std::to_string(plan.parallel)
        + ": the open-files limit is " + std::to_string(softLimit) + " (hard limit " + std::to_string(hardLimit)
        + "), and each module upgraded holds up to " + std::to_string(kFilesPerModule + kLockFilesPerModule)
        + " files";
}

} // namespace ruvo::fleet
