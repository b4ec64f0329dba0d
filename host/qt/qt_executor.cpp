#include "qt_executor.hpp"

#include <QMetaObject>

namespace talvera::qt {

// No small cap: a manifest fetch from a server that never answers holds its thread, and the
// secret store must not queue behind it.
QtExecutor::QtExecutor() { pool_.setMaxThreadCount(64); }

void QtExecutor::runInBackground(std::function<void()> work) { pool_.start(std::move(work)); }

void QtExecutor::postToMain(std::function<void()> task) {
    QMetaObject::invokeMethod(&mainThreadContext_, std::move(task), Qt::QueuedConnection);
}

bool QtExecutor::busy() const { return pool_.activeThreadCount() > 0; }

}  // namespace talvera::qt
