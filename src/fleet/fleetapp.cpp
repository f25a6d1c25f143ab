/*
 * Takes a fleet upgrade from the command line to its exit code. runFleet parses the options,
 * writes a provisional report, fits the open-files limit, loads the images and resolves the
 * targets, then hands the lot to a FleetRunner that works inside the Qt event loop. The report
 * path goes through RunEnding: the file first says the run is incomplete and is replaced once the
 * outcome is known. The runner keeps references to the images and the view, so both are declared
 * before it and outlive it.
 */
#include "fleetapp.h"

#include "common/runcontrol/runending.h"
#include "fleetrunner.h"

#include "common/logging/datafolder.h"
#include "common/logging/logfile.h"
#include "common/logging/reporter.h"
#include "reflasher/images/imageloader.h"
#include "scalelimits.h"
#include "targets/targetresolve.h"
#include "webcontent/webimagecheck.h"

#include <QCoreApplication>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace ruvo::fleet {

namespace {

constexpr int kExitRefused = start::kExitRefused;

// Writes no JSON report. Once the report path is in use, a caller that wants the refusal recorded
// there has to write it first, as refuseRun does.
int refuse(const std::string& text)
{
    std::fprintf(stderr, "ruvo-fleet: %s\n", text.c_str());
    reportText(QString::fromStdString("Fleet upgrade refused: " + text));
    return kExitRefused;
}

// Empty when every image was loaded; otherwise the last reason given.
std::string loadImages(const FleetOptions& o, FleetImages& images)
{
    std::string refusal;
    // Shared by the loaders and the empty-web check. Each message replaces the one before, so
    // `refusal` ends up holding the latest, which may be a mere warning.
    const auto report = [&refusal](const std::string& message) {
        std::fprintf(stderr, "ruvo-fleet: %s\n", message.c_str());
        reportText(QString::fromStdString(message));
        refusal = message;
    };
    const auto load = [&report](const std::string& path, auto loader, std::optional<LoadedImage>& into) {
        // An image that was not asked for counts as success and leaves its optional empty; later
        // code tells from that which images take part.
        if (path.empty())
            return true;
        auto result = loader(path, report);
        if (!result.ok || !result.image)
            return false;
        into = std::move(result.image);
        return true;
    };
    // The || stops at the first image that fails, so the later ones are not loaded. The fixed text
    // covers a loader that fails without reporting: an empty string would read as success to the
    // caller.
    if (!load(o.binPath, loadBinImage, images.bin) || !load(o.webPath, loadWebImage, images.web)
        || !load(o.bi2Path, loadBi2Image, images.bi2))
        return refusal.empty() ? std::string("an image was refused") : refusal;
    if (images.web) {
        // The loader's web image check passed, so the table reads: the served files are compared with it.
        if (const auto layout = detectWebLayout(images.web->bytes))
            images.webEntries = readWebImage(images.web->bytes, *layout);
        if (holdsNoFile(checkWebImage(images.web->bytes))) {
            const std::string warning = noFileWarning(images.web->fileName);
            if (!o.allowEmptyWeb) {
                // report() also stores this text in `refusal`, so the return below is not empty
                // and the caller sees a refusal.
                report(warning + " --allow-empty-web uploads it all the same.");
                return refusal;
            }
            report(warning);
        }
    }
    // Returns an empty string and not `refusal`, which may hold a warning from an image that was
    // accepted.
    return {};
}

// A thousand modules at once need more descriptors than the default soft limit
// of 1,024: the soft limit goes as far as the hard one allows, and --parallel
// is lowered to what fits, saying so.
ScalePlan fitOpenFilesLimit(FleetOptions& options)
{
    rlimit limit {};
    // With the limit unknown, the plan assumes the usual soft limit of 1,024.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return planForOpenFiles(1024, options.parallel);
    if (limit.rlim_cur < limit.rlim_max) {
        // The raised value goes into a copy and is taken over only when setrlimit accepts it, so
        // the plan below always counts with the limit in force.
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    const ScalePlan plan = planForOpenFiles(limit.rlim_cur, options.parallel);
    if (plan.lowered) {
        // Built before options.parallel is overwritten, because the text is given the number asked
        // for as well as the plan.
        const std::string text = loweredParallelText(options.parallel, plan, limit.rlim_cur, limit.rlim_max);
        std::fprintf(stderr, "ruvo-fleet: %s\n", text.c_str());
        reportText(QString::fromStdString("Fleet upgrade: " + text));
        options.parallel = plan.parallel;
    }
    return plan;
}

// A report for a run that never began: every total 0, no module.
QByteArray emptyReport(bool dryRun, RunEnd end, const std::string& reason)
{
    return reportJson({}, 0, dryRun, RunStatus {end, reason});
}

} // namespace

int runFleet(int argc, char** argv)
{
    const QString logFolder = dataFolder(QCoreApplication::applicationDirPath());
    // An unusable data folder is told on stderr but does not stop the run.
    if (const QString problem = dataFolderProblem(logFolder); !problem.isEmpty()) {
        std::fprintf(stderr, "ruvo-fleet: %s\n", problem.toLocal8Bit().constData());
        // Said once: the log's first failed write has nothing to add.
        logTroubleAlreadySaid();
    }
    configureErrorLog(output::File, logFolder, kFleetApplicationName);
    configureReporting(0, 255, false, true, kFleetApplicationName);

    std::vector<std::string> args(argv + 1, argv + argc);
    const OptionsResult parsed = parseFleetOptions(args);
    if (!parsed.options) {
        std::fputs(start::refusalText("ruvo-fleet", parsed.error, "ruvo-fleet --help lists the options.").c_str(),
            stderr);
        reportText(QString::fromStdString("Fleet upgrade refused: " + parsed.error));
        // A report left at the path named would describe an earlier run.
        if (const std::string problem = RunEnding::writeReportTo(reportPathIn(args),
                emptyReport(false, RunEnd::Refused, parsed.error));
            !problem.empty())
            std::fprintf(stderr, "ruvo-fleet: %s\n", problem.c_str());
        return kExitRefused;
    }
    const FleetOptions& options = *parsed.options;
    // Help leaves before RunEnding exists, so asking for it touches no report file.
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    // From here on the signals are taken, and the report says the run has not
    // ended until it has: an earlier run's report never stays at the path.
    RunEnding ending(options.reportPath);
    // Has to come before the first write: a --report path that names an image or the targets file
    // would otherwise replace that input before it is read.
    if (const std::string problem
        = ending.overwritesInput({options.binPath, options.webPath, options.bi2Path, options.targetFile});
        !problem.empty())
        return refuse(problem);
    // Writing now also shows that the path can be written. If it can't, the run is refused before
    // any module is contacted.
    if (const std::string problem = ending.writeReport(emptyReport(options.dryRun, RunEnd::Incomplete,
            "the run has not ended: still running, or stopped before it could write its report"));
        !problem.empty())
        return refuse(problem);
    // `said` tells whether the reason is already on stderr. loadImages prints its own messages, so
    // its refusals pass true and go only to the report and the log; target refusals pass false and
    // are printed by refuse().
    const auto refuseRun = [&](const std::string& text, bool said) {
        ending.writeReport(emptyReport(options.dryRun, RunEnd::Refused, text));
        if (!said)
            return refuse(text);
        reportText(QString::fromStdString("Fleet upgrade refused: " + text));
        return kExitRefused;
    };
    // The lowered --parallel goes into this copy, which is what the runner gets; `options` keeps
    // what the user asked for.
    FleetOptions scaled = options;
    const ScalePlan scale = fitOpenFilesLimit(scaled);

    FleetImages images;
    // Images come before targets, so a refused image ends the run without a discovery scan.
    if (const std::string refusal = loadImages(options, images); !refusal.empty())
        return refuseRun(refusal, true);

    const targets::ResolvedTargets resolved = targets::resolveTargets(options);
    if (!resolved.refusal.empty())
        return refuseRun(resolved.refusal, false);
    if (resolved.scanIncomplete)
        std::fprintf(stderr, "ruvo-fleet: the discovery request could not be sent on every adapter\n");
    if (options.scan)
        std::printf("Discovery found %zu module(s).\n", resolved.discovered);
    const std::vector<std::string>& addresses = resolved.addresses;
    if (addresses.empty()) {
        std::fprintf(stderr, "ruvo-fleet: no module to upgrade\n");
        reportText("Fleet upgrade: no module to upgrade");
        std::fflush(stdout);
        // Finding nothing is a run that completed, not a refusal: the report says Completed while
        // the exit code is 1.
        if (const std::string problem = ending.writeReport(emptyReport(options.dryRun, RunEnd::Completed,
                "no module found"));
            !problem.empty())
            std::fprintf(stderr, "ruvo-fleet: %s\n", problem.c_str());
        return 1;
    }
    // --table forces the live view, even for a dry run. Without a choice it needs a terminal and a
    // real run, so output sent to a pipe or file gets plain lines.
    const bool table = options.output == OutputMode::Table
        || (options.output == OutputMode::Auto && ::isatty(::fileno(stdout)) && !options.dryRun);
    ProgressView view(table, stdout);
    FleetRunner runner(scaled, images, addresses, canaryOrder(addresses, resolved.given, resolved.scannedByMac), view,
        scale.reads);
    QObject::connect(&ending, &RunEnding::interrupted, &runner, &FleetRunner::interrupt);
    // The runner can finish before exec() is running, for instance on an early interrupt, and a
    // direct quit() would then have no effect. Queued, it waits as an event until the loop takes
    // it.
    QObject::connect(&runner, &FleetRunner::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // A signal that came while the images were loaded or the targets resolved
    // stops the run before any module starts.
    QCoreApplication::processEvents();
    runner.start();
    QCoreApplication::exec();

    const auto& results = runner.results();
    // A copy, so that the reason can be filled in below before it goes to the summary and the
    // report.
    RunStatus status = runner.status();
    // There was at least one address, and results leave out only modules that were not selected,
    // so an empty list means that the filters took them all.
    if (results.empty()) {
        std::fprintf(stderr, "ruvo-fleet: no module is left after --type/--name\n");
        if (status.reason.empty())
            status.reason = "no module is left after --type/--name";
    }
    if (options.dryRun)
        std::fputs(planText(results).c_str(), stdout);
    else
        std::fputs(summaryText(results, runner.totalSeconds(), status).c_str(), stdout);
    if (runner.leftOut() > 0)
        std::printf("%d module(s) left out by --type/--name.\n", runner.leftOut());
    std::fflush(stdout);
    // The report is written after this and can only make the code worse: a run that would return 0
    // returns 1 when its final report can't be saved.
    int code = runExitCodeFor(results, status.end);
    if (const std::string problem = ending.writeReport(reportJson(results, runner.totalSeconds(), options.dryRun,
            status));
        !problem.empty()) {
        std::fprintf(stderr, "ruvo-fleet: %s\n", problem.c_str());
        code = 1;
    }
    return code;
}

} // namespace ruvo::fleet
