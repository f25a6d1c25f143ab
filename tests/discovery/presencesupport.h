#pragma once
// Runs one check of the presence prober on an event loop and times it.
#include "discovery/presenceprober.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <optional>
#include <string>

namespace ruvo::discovery::testing {

inline QCoreApplication& coreApplication()
{
    static int argc = 1;
    static char name[] = "presence-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

struct ProbeRun {
    std::optional<bool> present; // nothing: no verdict within the test's own limit
    bool answeredInsideTheCall = false;
    qint64 elapsedMs = 0;
};

inline ProbeRun probeOnce(const std::string& ip, const PresenceSettings& settings, int limitMs = 10000)
{
    coreApplication();
    PresenceProber prober;
    prober.setSettings(settings);
    prober.setLogFunction({});
    ProbeRun run;
    QObject::connect(&prober, &PresenceProber::finished, [&run](bool present) { run.present = present; });
    QElapsedTimer clock;
    clock.start();
    prober.probe(ip);
    run.answeredInsideTheCall = run.present.has_value();
    while (!run.present && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    run.elapsedMs = clock.elapsed();
    return run;
}

} // namespace ruvo::discovery::testing
