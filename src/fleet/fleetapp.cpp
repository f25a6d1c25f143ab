#include "fleetapp.h"

#include "fleetrunner.h"
#include "common/interruptwatcher.h"

#include "common/datafolder.h"
#include "common/reporter.h"
#include "reflasher/images/imageloader.h"
#include "scalelimits.h"
#include "targets/targetresolve.h"
#include "webcontent/webimagecheck.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace ruvo::fleet {

namespace {

constexpr int kExitRefused = 2;

int refuse(const std::string& text)
{
    std::fprintf(stderr, "ruvo-fleet: %s\n", text.c_str());
    reportText(QString::fromStdString("Fleet upgrade refused: " + text));
    return kExitRefused;
}

bool loadImages(const FleetOptions& o, FleetImages& images)
{
    const auto report = [](const std::string& message) {
        std::fprintf(stderr, "ruvo-fleet: %s\n", message.c_str());
        reportText(QString::fromStdString(message));
    };
    const auto load = [&report](const std::string& path, auto loader, std::optional<LoadedImage>& into) {
        if (path.empty())
            return true;
        auto result = loader(path, report);
        if (!result.ok || !result.image)
            return false;
        into = std::move(result.image);
        return true;
    };
    if (!load(o.binPath, loadBinImage, images.bin) || !load(o.webPath, loadWebImage, images.web)
        || !load(o.bi2Path, loadBi2Image, images.bi2))
        return false;
    if (images.web) {
        // The loader's web image check passed, so the table reads: the served files are compared with it.
        if (const auto layout = detectWebLayout(images.web->bytes))
            images.webEntries = readWebImage(images.web->bytes, *layout);
        if (holdsNoFile(checkWebImage(images.web->bytes))) {
            const std::string warning = noFileWarning(images.web->fileName);
            if (!o.allowEmptyWeb) {
                report(warning + " --allow-empty-web uploads it all the same.");
                return false;
            }
            report(warning);
        }
    }
    return true;
}

// A thousand modules at once need more descriptors than the default soft limit
// of 1,024: the soft limit goes as far as the hard one allows, and --parallel
// is lowered to what fits, saying so.
ScalePlan fitOpenFilesLimit(FleetOptions& options)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return planForOpenFiles(1024, options.parallel);
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    const ScalePlan plan = planForOpenFiles(limit.rlim_cur, options.parallel);
    if (plan.lowered) {
        const std::string text = loweredParallelText(options.parallel, plan, limit.rlim_cur, limit.rlim_max);
        std::fprintf(stderr, "ruvo-fleet: %s\n", text.c_str());
        reportText(QString::fromStdString("Fleet upgrade: " + text));
        options.parallel = plan.parallel;
    }
    return plan;
}

bool writeReport(const std::string& path, const QByteArray& json)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(json) == json.size() && file.flush();
}

} // namespace

int runFleet(int argc, char** argv)
{
    const QString logFolder = dataFolder(QCoreApplication::applicationDirPath());
    if (const QString problem = dataFolderProblem(logFolder); !problem.isEmpty())
        std::fprintf(stderr, "ruvo-fleet: %s\n", problem.toLocal8Bit().constData());
    configureErrorLog(output::File, logFolder, kFleetApplicationName);
    configureReporting(0, 255, false, true, kFleetApplicationName);

    std::vector<std::string> args(argv + 1, argv + argc);
    const OptionsResult parsed = parseFleetOptions(args);
    if (!parsed.options) {
        std::fprintf(stderr, "ruvo-fleet: %s\nruvo-fleet --help lists the options.\n", parsed.error.c_str());
        reportText(QString::fromStdString("Fleet upgrade refused: " + parsed.error));
        return kExitRefused;
    }
    const FleetOptions& options = *parsed.options;
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    FleetOptions scaled = options;
    const ScalePlan scale = fitOpenFilesLimit(scaled);

    FleetImages images;
    if (!loadImages(options, images))
        return kExitRefused;

    const targets::ResolvedTargets resolved = targets::resolveTargets(options);
    if (!resolved.refusal.empty())
        return refuse(resolved.refusal);
    if (resolved.scanIncomplete)
        std::fprintf(stderr, "ruvo-fleet: the discovery request could not be sent on every adapter\n");
    if (options.scan)
        std::printf("Discovery found %zu module(s).\n", resolved.discovered);
    const std::vector<std::string>& addresses = resolved.addresses;
    if (addresses.empty()) {
        std::fprintf(stderr, "ruvo-fleet: no module to upgrade\n");
        reportText("Fleet upgrade: no module to upgrade");
        return 1;
    }
    const bool table = options.output == OutputMode::Table
        || (options.output == OutputMode::Auto && ::isatty(::fileno(stdout)) && !options.dryRun);
    ProgressView view(table, stdout);
    FleetRunner runner(scaled, images, addresses, view, scale.reads);
    InterruptWatcher interrupts;
    QObject::connect(&interrupts, &InterruptWatcher::interrupted, &runner, &FleetRunner::interrupt);
    QObject::connect(&runner, &FleetRunner::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    runner.start();
    QCoreApplication::exec();

    const auto& results = runner.results();
    if (results.empty())
        std::fprintf(stderr, "ruvo-fleet: no module is left after --type/--name\n");
    if (options.dryRun)
        std::fputs(planText(results).c_str(), stdout);
    else
        std::fputs(summaryText(results, runner.totalSeconds()).c_str(), stdout);
    if (runner.leftOut() > 0)
        std::printf("%d module(s) left out by --type/--name.\n", runner.leftOut());
    std::fflush(stdout);
    int code = results.empty() ? 1 : exitCodeFor(results);
    if (!options.reportPath.empty()
        && !writeReport(options.reportPath, reportJson(results, runner.totalSeconds(), options.dryRun))) {
        std::fprintf(stderr, "ruvo-fleet: the report %s cannot be written\n", options.reportPath.c_str());
        code = 1;
    }
    return code;
}

} // namespace ruvo::fleet
