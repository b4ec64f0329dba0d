/*
 * Shows notices over the session bus and routes what the user picks back to the NoticeChoices
 * handlers. A notify method builds a Notice, in two cases after asking whether the service draws
 * buttons, and send passes it on. When the service replies with an id, the Notice goes into
 * shown_, where the signal handlers find it. The bus calls are asynchronous, so a reply can arrive
 * after the phone stopped ringing; the ringing_ counter exposes such a late reply.
 */
#include "desktop_notifier.hpp"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <cstdio>

#include "talvera/config.hpp"

namespace talvera::qt {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notice's body invokes.
const QString kDefaultAction = QStringLiteral("default");
const QString kAnswer = QStringLiteral("answer");
const QString kDecline = QStringLiteral("decline");
const QString kCallBack = QStringLiteral("call-back");
constexpr uchar kNormal = 1;
constexpr uchar kCritical = 2;

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList showWindowAction() {
    return {kDefaultAction, QStringLiteral("Show ") + fromView(config::kProductName)};
}

QDBusMessage notificationCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

DesktopNotifier::DesktopNotifier(NoticeChoices choices, QObject* parent)
    : QObject(parent), choices_(std::move(choices)) {
    // The service sends these signals for other applications' notices too, which is why the slots
    // go by the ids in shown_.
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(uint, uint)));
}

void DesktopNotifier::notifyMissedCall(const std::string& caller,
                                       std::function<void(Status)> done) {
    send({.kind = Kind::MissedCall,
          .summary = QStringLiteral("Missed call"),
          .plainBody = caller,
          .category = QStringLiteral("call.unanswered"),
          .actions = {kDefaultAction, QStringLiteral("Show Recents")}},
         std::move(done));
}

void DesktopNotifier::notifyIncomingCall(const Caller& caller, std::function<void(Status)> done) {
    // Withdrawing raises ringing_ and the next line raises it again, so ring belongs to this
    // notice alone. Starting from 0, the first call gets ring 2; if withdrawIncomingCall runs
    // before the service replies, the count is 3, and the mismatch means the notice is skipped or,
    // if already sent, closed once its id is known.
    withdrawIncomingCall();
    const quint64 ring = ++ringing_;
    askForActions([this, caller, ring, done = std::move(done)](bool actions) mutable {
        if (ring != ringing_) return done(Status::success());  // it stopped ringing meanwhile
        QStringList buttons = showWindowAction();
        if (actions)
            buttons << kAnswer << QStringLiteral("Answer") << kDecline << QStringLiteral("Decline");
        send({.kind = Kind::IncomingCall,
              .summary = QStringLiteral("Incoming call"),
              .plainBody = callerText(caller),
              .category = QStringLiteral("call.incoming"),
              .actions = buttons,
              .urgency = kCritical},
             std::move(done), [this, ring](uint id) {
                 if (ring == ringing_) {
                     incomingId_ = id;
                 } else {
                     close(id);
                 }
             });
    });
}

void DesktopNotifier::withdrawIncomingCall() {
    // The count goes up even when no id is known yet: that is what stops a notice still waiting
    // for a reply.
    ++ringing_;
    if (!incomingId_) return;
    close(*incomingId_);
    incomingId_.reset();
}

// Reminders take no part in the ringing_ count, so several can stand at once. The number travels
// inside the Notice, so a later click dials the caller of that very reminder.
void DesktopNotifier::notifyReminder(const Caller& caller, std::function<void(Status)> done) {
    askForActions([this, caller, done = std::move(done)](bool actions) mutable {
        QStringList buttons = showWindowAction();
        if (actions) buttons << kCallBack << QStringLiteral("Call Back");
        send({.kind = Kind::Reminder,
              .summary = QStringLiteral("Call back"),
              .plainBody = callerText(caller),
              .category = QStringLiteral("call"),
              .actions = buttons,
              .number = caller.number},
             std::move(done));
    });
}

void DesktopNotifier::askForActions(std::function<void(bool)> answer) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no bus the answer comes before this function returns; the notice still goes to send,
    // which reports the missing bus through done.
    if (!bus.isConnected()) return answer(false);
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(notificationCall(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [answer = std::move(answer)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QStringList> reply = *finished;
                // A service that cannot say gets the plain notice, which every service shows.
                answer(!reply.isError() && reply.value().contains(QStringLiteral("actions")));
            });
}

void DesktopNotifier::send(Notice notice, std::function<void(Status)> done,
                           std::function<void(uint id)> shown) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return done(Status::failure("no desktop session bus"));
    QDBusMessage call = notificationCall(QStringLiteral("Notify"));
    // The notification standard wants urgency as a byte, hence the explicit uchar; an int would go
    // out as another D-Bus type.
    const QVariantMap hints = {
        {QStringLiteral("desktop-entry"), fromView(config::kAppId)},
        {QStringLiteral("category"), notice.category},
        {QStringLiteral("urgency"), QVariant::fromValue<uchar>(notice.urgency)},
    };
    // A ringing call's notice stays until the call stops ringing, when it is withdrawn.
    const int expiry = notice.kind == Kind::IncomingCall ? 0 : -1;
    // The 0 is the id of a notice to replace, meaning none. An expiry of 0 means the notice does
    // not expire, -1 leaves the time to the service.
    call << fromView(config::kProductName) << uint(0) << fromView(config::kAppId) << notice.summary
         << QString::fromStdString(notificationBodyMarkup(notice.plainBody)) << notice.actions
         << hints << expiry;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice = std::move(notice), done = std::move(done),
             shown = std::move(shown)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    return done(Status::failure("the desktop showed no notice: " +
                                                reply.error().message().toStdString()));
                }
                // Stored before shown runs, because shown may close the notice at once and close
                // must find the entry to remove.
                shown_.insert(reply.value(), notice);
                if (shown) shown(reply.value());
                done(Status::success());
            });
}

// The entry goes before the service is asked, so a click that still arrives for this id is
// ignored.
void DesktopNotifier::close(uint id) {
    shown_.remove(id);
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call = notificationCall(QStringLiteral("CloseNotification"));
    call << id;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<> reply = *finished;
                // The user may have closed it already; nothing is left for them to do.
                if (reply.isError()) {
                    std::fprintf(stderr, "talvera-phone: a notice could not be withdrawn: %s\n",
                                 reply.error().message().toLocal8Bit().constData());
                }
            });
}

// The choice depends on both kind and action key. The default action on a missed call opens
// Recents; on an incoming call or a reminder it falls through to showWindow, and a key that fits
// no branch does nothing.
void DesktopNotifier::onActionInvoked(uint id, const QString& action) {
    const auto found = shown_.constFind(id);
    if (found == shown_.constEnd()) return;  // another application's notice
    const Notice& notice = found.value();
    if (notice.kind == Kind::MissedCall && action == kDefaultAction) {
        choices_.showRecents();
    } else if (notice.kind == Kind::IncomingCall && (action == kAnswer || action == kDecline)) {
        choices_.callAction(action == kAnswer ? "answer" : "decline");
    } else if (notice.kind == Kind::Reminder && action == kCallBack) {
        choices_.callBack(notice.number);
    } else if (action == kDefaultAction) {
        choices_.showWindow();
    }
}

void DesktopNotifier::onClosed(uint id, uint) {
    shown_.remove(id);
    // Forgetting the id keeps a later withdrawIncomingCall from asking the service to close a
    // notice that is gone.
    if (incomingId_ == id) incomingId_.reset();
}

}  // namespace talvera::qt
