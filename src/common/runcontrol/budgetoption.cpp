/*
 * Ties the --max-failed option to the failure budget parser.
 */
#include "common/runcontrol/budgetoption.h"

#include "common/start/commandline.h"

namespace ruvo {

void declareMaxFailed(start::CommandLine& cl, const std::string& command, FailureBudget& into)
{
    // The callback keeps a reference, so `into` must outlive it.
    cl.value(command, "--max-failed", [&into](const std::string& v) {
        const auto budget = parseFailureBudget(v);
        if (!budget)
            start::refuse(failureBudgetRefusal(v));
        into = *budget;
    });
}

} // namespace ruvo
