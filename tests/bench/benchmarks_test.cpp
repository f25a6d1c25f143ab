// Every benchmark's command line: --help prints its usage and runs nothing (no
// lab, no module, no figures), a wrong option or count is refused with exit
// code 2 before anything runs. The built benchmarks are run as they are.
#include <QProcess>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

Outcome run(const char* program, const QStringList& args)
{
    QProcess p;
    p.start(QString::fromLatin1(program), args);
    Outcome r;
    // A benchmark that ignored its command line would run for minutes.
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program << " did not end: it ran the benchmark";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

struct Benchmark {
    const char* name;
    const char* path;
    bool takesCounts;
};

const Benchmark kBenchmarks[] = {
    {"bench_webimage", RUVO_BENCH_WEBIMAGE, false},
    {"bench_imagetool_pack", RUVO_BENCH_PACK, false},
    {"bench_upload", RUVO_BENCH_UPLOAD, false},
    {"bench_discovery_scan", RUVO_BENCH_SCAN, true},
    {"bench_fleet", RUVO_BENCH_FLEET, true},
    {"bench_config_apply", RUVO_BENCH_CONFIG_APPLY, true},
    {"bench_config_list", RUVO_BENCH_CONFIG_LIST, true},
};

TEST(Benchmarks, HelpPrintsTheUsageAndRunsNothing)
{
    for (const Benchmark& b : kBenchmarks) {
        for (const QStringList& args : {QStringList {"--help"}, QStringList {"-h"}, QStringList {"7", "--help"}}) {
            SCOPED_TRACE(std::string(b.name) + " " + args.join(' ').toStdString());
            const Outcome r = run(b.path, args);
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_TRUE(r.out.starts_with("Usage: ")) << r.out;
            EXPECT_NE(r.out.find(b.name), std::string::npos) << r.out;
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST(Benchmarks, WrongArgumentsAreRefusedBeforeAnythingRuns)
{
    for (const Benchmark& b : kBenchmarks) {
        const QStringList wrong[] = {{"--fast"}, {"-x"}, {b.takesCounts ? "0" : "3"}, {"ten"}, {"12abc"}};
        for (const QStringList& args : wrong) {
            SCOPED_TRACE(std::string(b.name) + " " + args.join(' ').toStdString());
            const Outcome r = run(b.path, args);
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(args.constFirst().toStdString()), std::string::npos) << r.err;
        }
    }
    // One N at most where a benchmark takes one.
    for (const char* path : {RUVO_BENCH_CONFIG_APPLY, RUVO_BENCH_CONFIG_LIST}) {
        const Outcome r = run(path, {"5", "6"});
        EXPECT_EQ(r.exitCode, 2) << path;
        EXPECT_NE(r.err.find("at most 1 N"), std::string::npos) << r.err;
    }
}

// The error budget's benchmark reads its one N with the others' rules.
TEST(Benchmarks, TheFleetBrakeTakesOneCountInItsRange)
{
    const Outcome help = run(RUVO_BENCH_FLEET_BRAKE, {"7", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("bench_fleet_brake: ")) << help.out;
    EXPECT_EQ(help.err, "");
    for (const QStringList& args : {QStringList {"0"}, QStringList {"241"}, QStringList {"ten"}, QStringList {"12abc"},
             QStringList {"-x"}, QStringList {"5", "6"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = run(RUVO_BENCH_FLEET_BRAKE, args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(args.constLast().toStdString()), std::string::npos) << r.err;
    }
}

} // namespace
