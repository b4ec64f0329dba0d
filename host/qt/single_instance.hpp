// One phone per profile on Linux: the profile's lock is a QLockFile in the data folder, held for
// the phone's life; the phone listens on a local socket named after its profile, where later
// starts hand over their command lines. QtCore and QtNetwork only: the actions sent from a
// terminal use it without a display.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "talvera/desktop_actions.hpp"
#include "talvera/profile_instance.hpp"

namespace talvera::qt {

// The profile's folder ($XDG_DATA_HOME/com.talvera.phone), not created.
QString profileFolderPath();
// Where the phone of the profile in profileFolder listens.
QString instanceSocketPath(const QString& profileFolder);

// The wire of the instance socket: a start writes its launch message (encodeLaunchMessage) and a
// newline; the phone answers kTakenLine once it took it, and for an actions-only start, after the
// page acted, one outcome line (encodeActionOutcome). A peer gets kSocketWaitMs for each step but
// the outcome, which may take kOutcomeWaitMs.
inline constexpr char kTakenLine[] = "ok\n";
inline constexpr int kSocketWaitMs = 3000;
inline constexpr int kOutcomeWaitMs = 10000;

class SingleInstance final : public QObject, public ProfileInstance {
    Q_OBJECT
  public:
    // Answers an actions-only start with the outcome of its actions.
    using Answer = std::function<void(const ActionOutcome&)>;
    struct Handlers {
        // A start's command line: links, --hidden, or nothing.
        std::function<void(const std::vector<std::string>& arguments)> onStart;
        // The actions of an actions-only start, whose outcome goes back through answer.
        std::function<void(const std::vector<DesktopAction>& actions, Answer answer)> onActions;
    };

    // profileFolder names the profile and holds its lock; the socket lives in the user's runtime
    // folder.
    explicit SingleInstance(const QString& profileFolder, QObject* parent = nullptr);

    bool tryLock() override;
    bool handOver(const std::string& message) override;
    void pause(std::chrono::milliseconds duration) override;
    std::string lockHolder() override;

    // Once this process holds the lock: each later start goes to its handler. A socket left at the
    // name is a former phone's, and is replaced.
    Status listen(Handlers handlers);

  private:
    void acceptStarts();
    void readMessage(QLocalSocket* socket);

    QLockFile lock_;
    QString socketPath_;
    QLocalServer server_;
    Handlers handlers_;
};

}  // namespace talvera::qt
