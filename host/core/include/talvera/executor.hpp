// How blocking work leaves the main thread and how its result comes back. The platform layer
// implements Executor over its event loop; ThreadExecutor is a plain-thread version for tests and
// tools.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace talvera {

class Executor {
  public:
    virtual ~Executor() = default;

    // Runs work on some background thread (a pool thread, say). Work may block for long.
    virtual void runInBackground(std::function<void()> work) = 0;

    // Queues task to run later on the main thread (the thread of the event loop, the window and
    // the bridge). Safe to call from any thread. Tasks posted from one thread run in that order.
    virtual void postToMain(std::function<void()> task) = 0;
};

// Runs work in the background, then hands its result to done on the main thread.
template <typename Work, typename Done>
void runThenPost(Executor& executor, Work work, Done done) {
    executor.runInBackground([&executor, work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<decltype(work())>(work());
        executor.postToMain(
            [done = std::move(done), result]() mutable { done(std::move(*result)); });
    });
}

// Executor over plain threads: every background job gets its own thread; the "main thread" is
// whichever thread calls runPosted()/runPostedUntil(). Destruction waits for running jobs.
class ThreadExecutor final : public Executor {
  public:
    ThreadExecutor() = default;
    ThreadExecutor(const ThreadExecutor&) = delete;
    ThreadExecutor& operator=(const ThreadExecutor&) = delete;
    ~ThreadExecutor() override;

    void runInBackground(std::function<void()> work) override;
    void postToMain(std::function<void()> task) override;

    // Runs the tasks posted so far, on the calling thread; returns how many ran.
    std::size_t runPosted();
    // Waits for posted tasks and runs them until done() is true; false when it still isn't after
    // the timeout in milliseconds.
    bool runPostedUntil(const std::function<bool()>& done, int timeoutMs);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> posted_;
    std::size_t running_ = 0;
};

}  // namespace talvera
