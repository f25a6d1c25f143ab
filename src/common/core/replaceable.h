#pragma once
// A function that tests (or a window) put in place of the default, read and
// replaced from any thread: the log and the reporter are used by worker threads.
#include <mutex>
#include <utility>

namespace ruvo {

template <typename Function>
class Replaceable {
public:
    void set(Function f)
    {
        std::lock_guard lock(mutex_);
        function_ = std::move(f);
    }
    // A copy, so that the caller runs it without holding the lock (a box may report again).
    Function get() const
    {
        std::lock_guard lock(mutex_);
        return function_;
    }

private:
    mutable std::mutex mutex_;
    Function function_;
};

} // namespace ruvo
