/*
 * Measures how much memory a client command needs against a server that answers in a chosen bad
 * mode, compared with the normal module. runAgainstEndlessAnswers takes the usual run first, then
 * sets up the lab anew for each mode, with a HostilePeer on port 80 and the module moved to 8080.
 * The peer is steered through two files in its folder, a log that shows when it listens and a
 * process id. peakNearUsual then judges each run.
 */
#include "hostilepeer.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace ruvo::lab {

namespace {

// A missing file reads as empty text, which the callers rely on.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

HostilePeer::HostilePeer(const Lab& lab, std::string dir)
    : lab_(lab)
    , dir_(std::move(dir))
{
}

// Ends the peer on early returns too.
HostilePeer::~HostilePeer() { stop(); }

bool HostilePeer::start(const std::string& mode)
{
    const std::string log = dir_ + "/hostile.log";
    const std::string pidFile = dir_ + "/hostile.pid";
    // An old log could already contain the "listening" line and make start succeed too early.
    std::remove(log.c_str());
    // In the background of a shell inside the namespace; its process id is kept to stop it.
    const std::string command = std::string("'") + RUVO_HOSTILE_HTTP_BIN
        + "' --bind 0.0.0.0 --port 80 --seconds 300 --mode " + mode + " >'" + log + "' 2>&1 & echo $! >'" + pidFile
        + "'";
    // The shell returns at once, so its exit code does not tell whether the peer runs; the log
    // does.
    if (lab_.runInMod({"sh", "-c", command}).exitCode != 0)
        return false;
    pid_ = std::atoi(readAll(pidFile).c_str());
    // Waits up to 100 * 50 ms = 5 seconds. A missing process id reads as 0 and skips the loop.
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
        if (readAll(log).find("listening on 80") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void HostilePeer::stop()
{
    // Makes a second call do nothing, such as the destructor's after an explicit stop.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    // It is not our child: once ended it may stay a zombie until its new parent reaps it.
    const auto ended = [this] {
        const std::string stat = readAll("/proc/" + std::to_string(pid_) + "/stat");
        const auto close = stat.rfind(')');
        // The state follows the last ")", as the program name in brackets may contain one itself.
        // No text means the process is gone.
        return close == std::string::npos || stat.compare(close + 1, 2, " Z") == 0;
    };
    for (int i = 0; i < 100 && !ended(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pid_ = -1;
}

std::string HostilePeer::log() const { return readAll(dir_ + "/hostile.log"); }

std::vector<std::string> underPeakMemory(std::vector<std::string> argv)
{
    argv.insert(argv.begin(), RUVO_PEAK_MEMORY_BIN);
    return argv;
}

long peakMemoryKiB(const std::string& output)
{
    // The last mark counts, in case the command prints the same words earlier.
    const std::string mark = "peak memory: ";
    const auto at = output.rfind(mark);
    return at == std::string::npos ? -1 : std::atol(output.c_str() + at + mark.size());
}

::testing::AssertionResult EndlessAnswerRuns::peakNearUsual(const EndlessAnswerRun& run) const
{
    const long usualKiB = peakMemoryKiB(usual.output);
    const long endlessKiB = peakMemoryKiB(run.result.output);
    std::printf("peak memory: %ld KiB against a sound server, %ld KiB against %s answers (%s)\n", usualKiB,
        endlessKiB, run.mode.c_str(), run.peerLog.c_str());
    if (usualKiB <= 0 || endlessKiB <= 0)
        return ::testing::AssertionFailure() << "no peak written:\n" << usual.output << "\n" << run.result.output;
    // Allows less than 64 MiB above the usual peak: with 10000 KiB as usual, 75536 KiB fails.
    if (endlessKiB >= usualKiB + 64 * 1024)
        return ::testing::AssertionFailure() << endlessKiB << " KiB against " << run.mode << " answers, " << usualKiB
                                             << " KiB against a sound server";
    return ::testing::AssertionSuccess();
}

EndlessAnswerRuns runAgainstEndlessAnswers(Lab& lab, std::vector<std::string> moduleArgs,
    const std::vector<std::string>& command, const std::string& dir, const std::vector<std::string>& modes)
{
    EndlessAnswerRuns runs;
    if (!lab.startModule(moduleArgs)) {
        runs.problem = "the module did not start";
        return runs;
    }
    runs.usual = lab.runInPc(underPeakMemory(command));
    // Added after the usual run, which needs the module on its normal port; from here on port 80
    // is free for the peer.
    moduleArgs.insert(moduleArgs.end(), {"--http-port", "8080"});
    for (const std::string& mode : modes) {
        lab.down();
        if (!lab.up() || !lab.startModule(moduleArgs)) {
            runs.problem = "a later lab or its module did not come up";
            return runs;
        }
        HostilePeer peer(lab, dir);
        if (!peer.start(mode)) {
            runs.problem = "the hostile peer did not start in mode " + mode + ": " + peer.log();
            return runs;
        }
        EndlessAnswerRun run;
        run.mode = mode;
        const auto start = std::chrono::steady_clock::now();
        run.result = lab.runInPc(underPeakMemory(command));
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Stopped before its log is read, so that the log is complete.
        peer.stop();
        run.peerLog = peer.log();
        runs.endless.push_back(std::move(run));
    }
    return runs;
}

} // namespace ruvo::lab
