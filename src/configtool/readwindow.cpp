/*
 * Schedules the requests without any input or output of its own. Addresses wait in `order_`, enter
 * `flying_` when `due` first returns them, and leave it through `answered` or when `due` finds
 * their last try expired. `next_` parts the sent from the unsent.
 */
#include "configtool/readwindow.h"

#include <algorithm>
#include <set>

namespace ruvo::configtool {

std::size_t windowForBuffer(int receiveBufferBytes)
{
    // 40960 bytes give a window of 20; 0 bytes give 16 and 212992 bytes give 64 instead of 104.
    constexpr int kBytesPerAnswer = 2048;
    return static_cast<std::size_t>(std::clamp(receiveBufferBytes / kBytesPerAnswer, 16, 64));
}

ReadWindow::ReadWindow(const std::vector<std::string>& addresses, ReadWindowSettings settings)
    : settings_(settings)
{
    // A repeated address is asked once, at its first place in the list.
    std::set<std::string> seen;
    for (const auto& a : addresses)
        if (seen.insert(a).second)
            order_.push_back(a);
    // With a window of 0 nothing would be sent and `finished` would stay false.
    settings_.window = std::max<std::size_t>(settings_.window, 1);
}

std::vector<std::string> ReadWindow::due(std::int64_t nowMs)
{
    std::vector<std::string> send;
    for (auto it = flying_.begin(); it != flying_.end();) {
        Flight& f = it->second;
        // With the default settings, and `due` called on time, an address is sent to at 0, 200 and
        // 400 ms and given up at 600 ms.
        if (nowMs - f.sentMs < settings_.retryMs) {
            ++it;
        } else if (f.tries < settings_.tries) {
            ++f.tries;
            f.sentMs = nowMs;
            send.push_back(it->first);
            ++it;
        } else {
            it = flying_.erase(it); // given up
        }
    }
    // Runs after the loop above, so a place given up there is filled in the same call.
    while (flying_.size() < settings_.window && next_ < order_.size()) {
        const std::string& a = order_[next_++];
        flying_.emplace(a, Flight {1, nowMs});
        send.push_back(a);
    }
    return send;
}

bool ReadWindow::answered(const std::string& address)
{
    const auto it = flying_.find(address);
    if (it == flying_.end())
        return false;
    flying_.erase(it);
    return true;
}

std::int64_t ReadWindow::nextDueMs() const
{
    std::int64_t next = -1;
    for (const auto& [address, f] : flying_)
        if (next < 0 || f.sentMs + settings_.retryMs < next)
            next = f.sentMs + settings_.retryMs;
    return next;
}

} // namespace ruvo::configtool
