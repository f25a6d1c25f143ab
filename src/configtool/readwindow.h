#pragma once
// One request to each of many addresses, with at most `window` of them
// unanswered at a time, so that the answers never outgrow a socket's receive
// buffer however many modules there are; a request that stays unanswered for
// `retryMs` is sent again, up to `tries` times in all. Pure: the carrier sends
// what `due` gives, reports the answers and says what time it is.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ruvo::configtool {

struct ReadWindowSettings {
    std::size_t window = 64;
    std::int64_t retryMs = 200;
    int tries = 3;
};

// The window a socket's receive buffer holds the answers of: what the kernel
// counts for one small datagram is taken as 2 KiB; at least 16, and at most
// 64, which keeps a peer that answers many modules from one socket (the
// virtual module) from being flooded.
std::size_t windowForBuffer(int receiveBufferBytes);

class ReadWindow {
public:
    explicit ReadWindow(const std::vector<std::string>& addresses, ReadWindowSettings settings = {});

    // The addresses to send a request to at `nowMs`: those whose time ran out
    // (the last try's is given up) and new ones while the window has room.
    std::vector<std::string> due(std::int64_t nowMs);
    // An answer from `address`; false when none is awaited from it (a repeat, a stranger).
    bool answered(const std::string& address);

    bool finished() const { return flying_.empty() && next_ == order_.size(); }
    // When `due` next has something to send or give up; -1 when nothing is awaited.
    std::int64_t nextDueMs() const;
    std::size_t inFlight() const { return flying_.size(); }

private:
    struct Flight {
        int tries = 0;
        std::int64_t sentMs = 0;
    };

    ReadWindowSettings settings_;
    std::vector<std::string> order_;
    std::size_t next_ = 0; // the first address not sent yet
    std::map<std::string, Flight> flying_;
};

} // namespace ruvo::configtool
