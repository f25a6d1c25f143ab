#include "configtool/configtool.h"

#include "common/logging/datafolder.h"
#include "common/logging/reporter.h"
#include "common/runcontrol/interruptwatcher.h"
#include "common/runcontrol/runending.h"
#include "configtool/addressguard.h"
#include "configtool/applyrunner.h"
#include "configtool/commandline.h"
#include "configtool/listing.h"
#include "configtool/maskread.h"
#include "moduleconfig/permodule.h"
#include "moduleconfig/settingsjson.h"
#include "targets/targetresolve.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <map>
#include <memory>

namespace ruvo::configtool {

using namespace ruvo::moduleconfig;
using Outcome = ConfigResult::Outcome;

namespace {

void say(const std::string& text)
{
    std::fprintf(stderr, "ruvo-config: %s\n", text.c_str());
}

// Errors also go to the tool's error log, with the module they concern.
int fail(int code, const std::string& text)
{
    say(text);
    reportText(QString::fromStdString(text));
    return code;
}

bool writeFile(const std::string& path, const QByteArray& bytes)
{
    QSaveFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Settings files and per-module tables are small; anything larger is refused
// before it is parsed (and before it fills the memory).
constexpr qint64 kLargestInputFile = 1024 * 1024;

// The whole file, or why not (`what` names it: "the settings file").
std::optional<QByteArray> readInputFile(const std::string& path, const std::string& what, std::string& why)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        why = "cannot read " + what + " " + path;
        return std::nullopt;
    }
    // Read one byte past the bound: a pipe or a special file has no size to ask for.
    QByteArray bytes = file.read(kLargestInputFile + 1);
    if (bytes.size() > kLargestInputFile) {
        why = path + ": " + what + " is over 1 MiB (the largest taken is " + std::to_string(kLargestInputFile)
            + " bytes); refused unread. Nothing was sent.";
        return std::nullopt;
    }
    if (file.error() != QFileDevice::NoError) {
        why = "cannot read " + what + " " + path;
        return std::nullopt;
    }
    return bytes;
}

// Runs one sequence to its end; its notes go to standard output. With
// `interrupts`, SIGINT and SIGTERM are taken: the first lets the module's
// change finish (a half-written module is worse than a late end), a second
// ends at once; `interrupts` says how many came.
ConfigResult runOne(ConfigJob job, int portOffset, bool printNotes, int* interrupts = nullptr)
{
    auto runner = std::make_unique<ConfigRunner>(std::move(job), portOffset);
    QEventLoop loop;
    QObject::connect(runner.get(), &ConfigRunner::done, &loop, &QEventLoop::quit);
    if (printNotes)
        QObject::connect(runner.get(), &ConfigRunner::note, [](const QString& text) {
            std::printf("%s\n", text.toStdString().c_str());
            std::fflush(stdout);
        });
    std::unique_ptr<InterruptWatcher> watcher;
    if (interrupts) {
        watcher = std::make_unique<InterruptWatcher>();
        QObject::connect(watcher.get(), &InterruptWatcher::interrupted, &loop, [&loop, interrupts](int count) {
            *interrupts = count;
            if (count >= 2)
                loop.quit();
        });
    }
    runner->start();
    if (!runner->finished())
        loop.exec();
    ConfigResult result = runner->result();
    if (!runner->finished())
        result.reason = secondSignalReason(result);
    runner.reset(); // closes its connection before the watcher gives the signals back
    return result;
}

int runList(const ConfigOptions& o)
{
    const targets::ScanResult scan = targets::scanModules(o.adapter);
    if (!scan.refusal.empty())
        return fail(kExitRefused, scan.refusal);
    std::vector<std::string> addresses;
    for (const auto& d : scan.devices)
        addresses.push_back(d.ipAddress);
    const auto modules = listedModules(scan.devices, readMasks(addresses));
    if (o.json)
        std::fputs(listJson(modules).constData(), stdout);
    else
        std::fputs(listTable(modules).c_str(), stdout);
    std::fflush(stdout);
    int code = kExitDone;
    for (const std::string& line : unreadFieldLines(modules))
        code = fail(kExitFailed, line);
    if (!scan.sentEverywhere)
        code = fail(kExitFailed, "the discovery request could not be sent out of every adapter; the list may be short");
    if (modules.empty())
        code = fail(kExitFailed, "no module answered the discovery request");
    return code;
}

int runGet(const ConfigOptions& o)
{
    ConfigJob job;
    job.address = o.address;
    const ConfigResult r = runOne(job, o.portOffset, false);
    if (r.outcome != Outcome::Read)
        return fail(kExitFailed, o.address + ": " + r.reason);
    const QByteArray document = settingsDocument(r.identity, r.settings);
    if (o.output.empty()) {
        std::fwrite(document.constData(), 1, static_cast<std::size_t>(document.size()), stdout);
        return std::fflush(stdout) == 0 ? kExitDone : fail(kExitFailed, "cannot write to the standard output");
    }
    if (!writeFile(o.output, document))
        return fail(kExitFailed, "cannot write " + o.output);
    return kExitDone;
}

// The settings file, checked; nothing when it was refused (the reason is on
// standard error, and in `refusal` when given).
std::optional<ParsedDocument> loadSettings(const std::string& path, std::string* refusal = nullptr)
{
    const auto refuse = [refusal](const std::string& text) {
        fail(kExitRefused, text);
        if (refusal)
            *refusal = text;
        return std::nullopt;
    };
    std::string why;
    const auto bytes = readInputFile(path, "the settings file", why);
    if (!bytes)
        return refuse(why);
    ParsedDocument doc = parseSettingsDocument(*bytes);
    if (!doc.ok())
        return refuse(path + ": " + doc.error + ". Nothing was sent.");
    return doc;
}

int runSet(const ConfigOptions& o)
{
    const auto doc = loadSettings(o.settingsFile);
    if (!doc)
        return kExitRefused;
    // A new address is judged against a discovery made just before.
    const discovery::AddressContext context = addressContext({}, doc->settings.hasAddressFields());
    ConfigJob job;
    job.kind = ConfigJob::Kind::Set;
    job.address = o.address;
    job.wanted = doc->settings;
    job.expectedType = doc->type;
    job.dryRun = o.dryRun;
    job.save = o.save;
    job.addressContext = &context;
    job.allowUnreachable = o.allowUnreachable;
    int interrupts = 0;
    const ConfigResult r = runOne(job, o.portOffset, true, &interrupts);
    ModuleOutcome shown;
    shown.target = o.address;
    shown.result = r;
    shown.started = true; // a change cut by a second signal is "incomplete"
    std::printf("%s\n", moduleLine(shown).c_str());
    if (o.dryRun && (r.outcome == Outcome::Planned || r.addressRefused))
        std::printf("Dry run: nothing was written.\n");
    std::fflush(stdout);
    if (interrupts >= 2)
        return fail(kExitFailed, o.address + ": " + r.reason);
    if (interrupts == 1)
        return fail(kExitFailed, "interrupted by a signal; the module's change above went to its end first");
    if (r.addressRefused)
        return fail(kExitRefused, o.address + ": " + addressRefusalText(r) + ". Nothing was written.");
    if (r.outcome == Outcome::Refused || r.outcome == Outcome::Failed)
        return fail(kExitFailed, o.address + ": " + r.reason);
    return kExitDone;
}

// A module never read (not started) is named by the MAC the discovery found at its address.
std::vector<ModuleOutcome> withDiscoveredMacs(std::vector<ModuleOutcome> outcomes,
    const std::vector<discovery::VRKCVarnokDevice>& found)
{
    std::map<std::string, Mac> macs;
    for (const auto& device : found)
        macs.emplace(device.ipAddress, device.mac);
    for (ModuleOutcome& m : outcomes)
        if (const auto it = macs.find(m.target); !m.result.identified && it != macs.end())
            m.discoveredMac = macLabel(it->second);
    return outcomes;
}

// A report for a run that never began: every total 0, no module.
QByteArray emptyReport(bool dryRun, RunEnd end, const std::string& reason)
{
    return applyReport({}, 0, dryRun, RunStatus {end, reason});
}

int runApply(const ConfigOptions& o)
{
    // From here on the signals are taken, and the report says the run has not
    // ended until it has: an earlier run's report never stays at the path.
    RunEnding ending(o.reportPath);
    if (const std::string problem = ending.overwritesInput({o.settingsFile, o.perModuleFile, o.targets.targetFile});
        !problem.empty())
        return fail(kExitRefused, problem);
    if (const std::string problem = ending.writeReport(emptyReport(o.dryRun, RunEnd::Incomplete,
            "the run has not ended: still running, or stopped before it could write its report"));
        !problem.empty())
        return fail(kExitRefused, problem);
    const auto refuse = [&](const std::string& text) {
        ending.writeReport(emptyReport(o.dryRun, RunEnd::Refused, text));
        return fail(kExitRefused, text);
    };
    std::string refusal;
    auto doc = loadSettings(o.settingsFile, &refusal);
    if (!doc) {
        ending.writeReport(emptyReport(o.dryRun, RunEnd::Refused, refusal));
        return kExitRefused;
    }
    // A name or address is one module's own: from the file it would go to every module.
    if (doc->settings.name || doc->settings.ip) {
        say(std::string("note: ") + (doc->settings.name && doc->settings.ip ? "the name and ip" : doc->settings.name ? "the name" : "the ip")
            + " of " + o.settingsFile + " are not set on every module; per-module values come from --per-module");
        doc->settings.name.reset();
        doc->settings.ip.reset();
    }
    PerModuleTable table;
    if (!o.perModuleFile.empty()) {
        std::string why;
        const auto bytes = readInputFile(o.perModuleFile, "the per-module table", why);
        if (!bytes)
            return refuse(why);
        table = parsePerModuleTable(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
        if (!table.ok())
            return refuse(o.perModuleFile + ": " + table.error + ". Nothing was sent.");
    }
    const targets::ResolvedTargets resolved = targets::resolveTargets(o.targets);
    if (!resolved.refusal.empty())
        return refuse(resolved.refusal);
    if (resolved.scanIncomplete)
        say("the discovery request could not be sent out of every adapter");
    if (o.targets.scan)
        std::printf("Discovery found %zu module(s).\n", resolved.discovered);
    if (resolved.addresses.empty()) {
        std::fflush(stdout);
        if (const std::string problem = ending.writeReport(emptyReport(o.dryRun, RunEnd::Completed, "no module found"));
            !problem.empty())
            say(problem);
        return fail(kExitFailed, "no module to configure");
    }

    const bool moves = mayMoveModules(doc->settings, table);
    discovery::AddressContext context = addressContext(resolved.found, moves);
    context.planned = plannedAddresses(table);
    ConfigJob job;
    job.kind = ConfigJob::Kind::Set;
    job.wanted = doc->settings;
    job.expectedType = doc->type;
    job.perModule = &table.rows;
    job.filter = o.targets;
    job.dryRun = o.dryRun;
    job.save = o.save;
    job.addressContext = &context;
    job.allowUnreachable = o.allowUnreachable;
    // Every module is read before any moves: a refused address stops the run while nothing is written.
    if (moves && !o.dryRun) {
        const std::vector<ModuleOutcome> read = readAllFirst(job, resolved.addresses, o.parallel, o.portOffset);
        int refused = 0;
        for (const auto& m : read)
            if (m.result.addressRefused) {
                std::printf("%s\n", moduleLine(m).c_str());
                reportText(QString::fromStdString(m.target + ": " + m.result.reason));
                ++refused;
            }
        std::fflush(stdout);
        if (refused > 0) {
            const std::string text = std::to_string(refused) + (refused == 1 ? " new address" : " new addresses")
                + " refused. Nothing was written.";
            ending.writeReport(applyReport(read, 0, o.dryRun, RunStatus {RunEnd::Refused, text}));
            return fail(kExitRefused, text);
        }
    }
    ApplyRunner runner(job, resolved.addresses, o.parallel, o.portOffset, o.maxFailed);
    runner.setOnModule([](const ModuleOutcome& m) {
        std::printf("%s\n", moduleLine(m).c_str());
        std::fflush(stdout);
        if (m.result.outcome == Outcome::Failed || m.result.outcome == Outcome::Refused)
            reportText(QString::fromStdString(m.target + ": " + m.result.reason));
    });
    QEventLoop loop;
    QObject::connect(&runner, &ApplyRunner::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QObject::connect(&ending, &RunEnding::interrupted, &runner, &ApplyRunner::interrupt);
    // A signal that came while the targets were resolved or the modules read
    // first stops the run before any module starts.
    QCoreApplication::processEvents();
    if (ending.interrupts() > 0)
        runner.interrupt(ending.interrupts());
    runner.start();
    loop.exec();

    const std::vector<ModuleOutcome> outcomes = withDiscoveredMacs(runner.outcomes(), resolved.found);
    const auto unmatched = unmatchedRows(table, outcomes);
    const RunStatus status = runner.status();
    if (status.end == RunEnd::Halted)
        reportText(QString::fromStdString("apply halted: " + status.reason));
    std::fputs(applySummary(outcomes, runner.seconds(), status, unmatched).c_str(), stdout);
    if (o.dryRun)
        std::printf("Dry run: nothing was written.\n");
    std::fflush(stdout);
    for (const auto& u : unmatched)
        reportText(QString::fromStdString(o.perModuleFile + ": row " + std::to_string(u.row) + " (" + u.mac
            + ") matched no module reached"));
    int code = anyAddressRefused(outcomes) ? kExitRefused : applyExitCode(outcomes, status.end, unmatched);
    if (const std::string problem
        = ending.writeReport(applyReport(outcomes, runner.seconds(), o.dryRun, status, unmatched));
        !problem.empty())
        code = fail(kExitFailed, problem);
    return code;
}

} // namespace

int runConfigTool(const std::vector<std::string>& args)
{
    const QString logFolder = dataFolder(QCoreApplication::applicationDirPath());
    configureErrorLog(output::File, logFolder, kConfigApplicationName);
    configureReporting(0, 255, false, true, kConfigApplicationName);

    const ParsedOptions parsed = parseConfigOptions(args);
    if (!parsed.options) {
        std::fputs(start::refusalText("ruvo-config", parsed.error, "ruvo-config --help lists the commands and options.")
                       .c_str(),
            stderr);
        // A report left at the path named would describe an earlier run.
        if (const std::string problem = RunEnding::writeReportTo(reportPathIn(args),
                emptyReport(false, RunEnd::Refused, parsed.error));
            !problem.empty())
            say(problem);
        return kExitRefused;
    }
    const ConfigOptions& o = *parsed.options;
    switch (o.command) {
    case Command::Help:
        std::fputs(usageText().c_str(), stdout);
        return kExitDone;
    case Command::List:
        return runList(o);
    case Command::Get:
        return runGet(o);
    case Command::Set:
        return runSet(o);
    case Command::Apply:
        return runApply(o);
    }
    return kExitRefused;
}

} // namespace ruvo::configtool
