#pragma once
// The tools against a module that sends more than it should: ruvo_hostile_http
// on port 80 of the lab's modules' namespace (the virtual module then serves its
// pages on another port), and the peak memory of a program run under
// ruvo_peak_memory.
#include "lab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvo::lab {

class HostilePeer {
public:
    // `dir` holds its log and process id.
    HostilePeer(const Lab& lab, std::string dir);
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    // Starts it ("announce", "chunked", "unannounced", "headers" or "trickle") and waits until it listens.
    bool start(const std::string& mode = "announce");
    void stop();
    std::string log() const;

private:
    const Lab& lab_;
    std::string dir_;
    int pid_ = -1;
};

// `argv` run under ruvo_peak_memory.
std::vector<std::string> underPeakMemory(std::vector<std::string> argv);
// The peak it wrote at the end of `output`, in KiB; -1 when there is none.
long peakMemoryKiB(const std::string& output);

// A tool's command run under ruvo_peak_memory in the computer's namespace:
// against the virtual module at 192.168.16.100 as it is, then, for each peer
// mode, in the lab made afresh, against the same module whose own pages move to
// port 8080 while the hostile peer answers on port 80 in that mode.
struct EndlessAnswerRun {
    std::string mode;
    CommandResult result;
    double seconds = 0;
    std::string peerLog;
};
struct EndlessAnswerRuns {
    std::string problem; // why a lab or a peer did not come up; empty when all did
    CommandResult usual;
    std::vector<EndlessAnswerRun> endless;

    // Holds when both peaks were written and the run's lies less than 64 MiB above the usual one.
    ::testing::AssertionResult peakNearUsual(const EndlessAnswerRun& run) const;
};
EndlessAnswerRuns runAgainstEndlessAnswers(Lab& lab, std::vector<std::string> moduleArgs,
    const std::vector<std::string>& command, const std::string& dir,
    const std::vector<std::string>& modes = {"announce", "headers"});

} // namespace ruvo::lab
