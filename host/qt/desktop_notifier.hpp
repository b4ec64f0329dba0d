// Missed-call notices through the desktop's notification service (org.freedesktop.Notifications
// on the session bus). Choosing a notice runs onChosen.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

#include "talvera/notifier.hpp"

namespace talvera::qt {

class DesktopNotifier final : public QObject, public Notifier {
    Q_OBJECT
  public:
    explicit DesktopNotifier(std::function<void()> onChosen, QObject* parent = nullptr);

    void notifyMissedCall(const std::string& caller, std::function<void(Status)> done) override;

  private:
    // The one way out to the notification service: the body goes as plain text, escaped.
    void send(const QString& summary, const std::string& plainBody, const QString& category,
              std::function<void(Status)> done);
    Q_SLOT void onActionInvoked(uint id, const QString& action);
    Q_SLOT void onClosed(uint id, uint reason);

    std::function<void()> onChosen_;
    QSet<uint> shown_;  // our notices still on the desktop
};

}  // namespace talvera::qt
