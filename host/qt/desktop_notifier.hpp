// Desktop notices through the desktop's notification service (org.freedesktop.Notifications on
// the session bus): missed calls, the ringing call with its answer and decline buttons, and
// call-back reminders. What the user chooses on a notice goes to the handlers.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "talvera/notifier.hpp"

namespace talvera::qt {

struct NoticeChoices {
    // A missed-call notice was chosen.
    std::function<void()> showRecents;
    // A ringing call's notice: "answer" or "decline".
    std::function<void(std::string_view action)> callAction;
    // A notice without an action of its own was chosen (a plain incoming-call notice, say).
    std::function<void()> showWindow;
    // A reminder's "Call Back", with the number to dial.
    std::function<void(const std::string& number)> callBack;
};

class DesktopNotifier final : public QObject, public Notifier {
    Q_OBJECT
  public:
    explicit DesktopNotifier(NoticeChoices choices, QObject* parent = nullptr);

    void notifyMissedCall(const std::string& caller, std::function<void(Status)> done) override;
    void notifyIncomingCall(const Caller& caller, std::function<void(Status)> done) override;
    void withdrawIncomingCall() override;
    void notifyReminder(const Caller& caller, std::function<void(Status)> done) override;

  private:
    enum class Kind { MissedCall, IncomingCall, Reminder };
    struct Notice {
        Kind kind;
        QString summary;
        std::string plainBody;
        QString category;
        QStringList actions;  // pairs of action key and label
        uchar urgency = 1;
        std::string number = {};  // whom a reminder calls back
    };
    // The one way out to the notification service: the body goes as plain text, escaped. shown
    // gets the notice's id once the service took it.
    void send(Notice notice, std::function<void(Status)> done,
              std::function<void(uint id)> shown = {});
    // Whether the service draws action buttons (GetCapabilities lists "actions").
    void askForActions(std::function<void(bool)> answer);
    void close(uint id);
    Q_SLOT void onActionInvoked(uint id, const QString& action);
    Q_SLOT void onClosed(uint id, uint reason);

    NoticeChoices choices_;
    QHash<uint, Notice> shown_;  // our notices still on the desktop
    std::optional<uint> incomingId_;
    // Counts incoming-call notices asked for and withdrawn, so a late one is taken off at once.
    quint64 ringing_ = 0;
};

}  // namespace talvera::qt
