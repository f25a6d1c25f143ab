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

HostilePeer::~HostilePeer() { stop(); }

bool HostilePeer::start(const std::string& mode)
{
    const std::string log = dir_ + "/hostile.log";
    const std::string pidFile = dir_ + "/hostile.pid";
    std::remove(log.c_str());
    // In the background of a shell inside the namespace; its process id is kept to stop it.
    const std::string command = std::string("'") + RUVO_HOSTILE_HTTP_BIN + "' --bind 0.0.0.0 --port 80 --seconds 300 --mode "
        + mode + " >'" + log + "' 2>&1 & echo $! >'" + pidFile + "'";
    if (lab_.runInMod({"sh", "-c", command}).exitCode != 0)
        return false;
    pid_ = std::atoi(readAll(pidFile).c_str());
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
        if (readAll(log).find("listening on 80") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void HostilePeer::stop()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    // It is not our child: once ended it may stay a zombie until its new parent reaps it.
    const auto ended = [this] {
        const std::string stat = readAll("/proc/" + std::to_string(pid_) + "/stat");
        const auto close = stat.rfind(')');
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
    const std::string mark = "peak memory: ";
    const auto at = output.rfind(mark);
    return at == std::string::npos ? -1 : std::atol(output.c_str() + at + mark.size());
}

} // namespace ruvo::lab
