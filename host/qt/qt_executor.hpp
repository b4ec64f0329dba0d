// The core's Executor over Qt: background work on a thread pool of its own, results posted back
// to the event loop of the main thread.
#pragma once

#include <QObject>
#include <QThreadPool>

#include "talvera/executor.hpp"

namespace talvera::qt {

class QtExecutor final : public Executor {
  public:
    QtExecutor();

    void runInBackground(std::function<void()> work) override;
    void postToMain(std::function<void()> task) override;

    // Whether background work is still running (a manifest fetch may wait on a silent server).
    bool busy() const;

  private:
    QObject mainThreadContext_;
    QThreadPool pool_;
};

}  // namespace talvera::qt
