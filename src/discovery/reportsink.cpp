/*
 * Default sink of the scanner's reports: forwards each one to the central reporter, its message
 * converted to a QString.
 */
#include "reportsink.h"

#include "common/logging/reporter.h"

namespace ruvo::discovery {

void reportToReporter(const Report& report)
{
    ruvo::reportMessage("ScanVarnokModule", report.line, report.function.c_str(), report.outputs, report.level,
        ruvo::ReportAction::None, QString::fromStdString(report.message));
}

} // namespace ruvo::discovery
