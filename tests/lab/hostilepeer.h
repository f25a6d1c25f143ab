#pragma once
// The tools against a module that sends more than it should: ruvo_hostile_http
// on port 80 of the lab's modules' namespace (the virtual module then serves its
// pages on another port), and the peak memory of a program run under
// ruvo_peak_memory.
#include "lab.h"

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

    // Starts it ("announce", "chunked" or "unannounced") and waits until it listens.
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

} // namespace ruvo::lab
