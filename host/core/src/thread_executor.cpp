/*
 * Runs jobs on detached threads and queues tasks for the thread that calls runPosted or
 * runPostedUntil. One mutex guards both the queue and the count of running jobs, and one condition
 * variable announces changes to them. The destructor waits for the count to reach zero, because
 * the threads use these members until they finish.
 */
#include <chrono>
#include <thread>

#include "talvera/executor.hpp"

namespace talvera {

ThreadExecutor::~ThreadExecutor() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return running_ == 0; });
}

void ThreadExecutor::runInBackground(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        // Counted before the thread exists, so the destructor cannot miss a job that is about to
        // start.
        ++running_;
    }
    std::thread([this, work = std::move(work)]() mutable {
        work();
        work = nullptr;  // release what the job holds before the executor may go away
        std::lock_guard lock(mutex_);
        --running_;
        // Notified under the lock, so the destructor cannot go on and destroy changed_ during the
        // call.
        changed_.notify_all();
    }).detach();
}

void ThreadExecutor::postToMain(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
    changed_.notify_all();
}

std::size_t ThreadExecutor::runPosted() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        // Tasks run without the lock and may therefore post more, which waits for the next call.
        tasks.swap(posted_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
}

bool ThreadExecutor::runPostedUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        {
            std::unique_lock lock(mutex_);
            // Only a posted task ends this wait early; done() is asked again after the batch has
            // run.
            if (!changed_.wait_until(lock, deadline, [this] { return !posted_.empty(); })) {
                return false;
            }
        }
        runPosted();
    }
    return true;
}

}  // namespace talvera
