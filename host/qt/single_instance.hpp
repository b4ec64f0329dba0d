// One phone per profile on Linux: the profile's lock is a QLockFile in the data folder, held for
// the phone's life; the phone listens on a local socket named after its profile, where later
// starts hand over their command lines.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "talvera/profile_instance.hpp"

namespace talvera::qt {

class SingleInstance final : public QObject, public ProfileInstance {
    Q_OBJECT
  public:
    using Handler = std::function<void(const std::vector<std::string>& arguments)>;

    // profileFolder names the profile and holds its lock; the socket lives in the user's runtime
    // folder.
    explicit SingleInstance(const QString& profileFolder, QObject* parent = nullptr);

    bool tryLock() override;
    bool handOver(const std::string& message) override;
    void pause(std::chrono::milliseconds duration) override;
    std::string lockHolder() override;

    // Once this process holds the lock: each later start's arguments go to onArguments. A socket
    // left at the name is a former phone's, and is replaced.
    Status listen(Handler onArguments);

  private:
    void acceptStarts();
    void readMessage(QLocalSocket* socket);

    QLockFile lock_;
    QString socketPath_;
    QLocalServer server_;
    Handler onArguments_;
};

}  // namespace talvera::qt
