/*
 * Keeps sent echoes by sequence number; an entry leaves the table through a matching answer or its
 * deadline, and closing its answerFd is then up to the caller.
 */
#include "pendingechoes.h"

#include <algorithm>

namespace ruvo::echohelper {

// Needs at least one free number, or the loop never ends; after 65535 the count wraps to 0.
std::uint16_t PendingEchoes::freeSequence()
{
    // Sequence numbers go round; one still waited for is passed over, so a late
    // reply to an old echo never answers a new one.
    do
        ++next_;
    while (echoes_.contains(next_));
    return next_;
}

std::optional<PendingEcho> PendingEchoes::take(const discovery::RawEchoAnswer& answer, std::uint16_t identifier)
{
    if (answer.identifier != identifier)
        return std::nullopt;
    const auto found = echoes_.find(answer.sequence);
    // An answer about another destination leaves the entry waiting.
    if (found == echoes_.end() || found->second.destination != answer.echoedTo)
        return std::nullopt;
    const PendingEcho echo = found->second;
    echoes_.erase(found);
    return echo;
}

std::vector<PendingEcho> PendingEchoes::takeExpired(std::int64_t nowMs)
{
    std::vector<PendingEcho> expired;
    for (auto it = echoes_.begin(); it != echoes_.end();) {
        // A deadline equal to the current time has come: 5000 against 5000 takes the entry out.
        if (it->second.deadlineMs <= nowMs) {
            expired.push_back(it->second);
            it = echoes_.erase(it);
        } else {
            ++it;
        }
    }
    return expired;
}

std::optional<std::int64_t> PendingEchoes::nextDeadline() const
{
    if (echoes_.empty())
        return std::nullopt;
    return std::min_element(echoes_.begin(), echoes_.end(), [](const auto& a, const auto& b) {
        return a.second.deadlineMs < b.second.deadlineMs;
    })->second.deadlineMs;
}

} // namespace ruvo::echohelper
