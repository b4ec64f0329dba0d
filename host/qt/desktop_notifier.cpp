#include "desktop_notifier.hpp"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "talvera/config.hpp"

namespace talvera::qt {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notice's body invokes.
const QString kDefaultAction = QStringLiteral("default");

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

DesktopNotifier::DesktopNotifier(std::function<void()> onChosen, QObject* parent)
    : QObject(parent), onChosen_(std::move(onChosen)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(uint, uint)));
}

void DesktopNotifier::notifyMissedCall(const std::string& caller,
                                       std::function<void(Status)> done) {
    send(QStringLiteral("Missed call"), caller, QStringLiteral("call.unanswered"), std::move(done));
}

void DesktopNotifier::send(const QString& summary, const std::string& plainBody,
                           const QString& category, std::function<void(Status)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return done(Status::failure("no desktop session bus"));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints = {
        {QStringLiteral("desktop-entry"), fromView(config::kAppId)},
        {QStringLiteral("category"), category},
        {QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)},
    };
    call << fromView(config::kProductName) << uint(0) << fromView(config::kAppId) << summary
         << QString::fromStdString(notificationBodyMarkup(plainBody))
         << QStringList{kDefaultAction, QStringLiteral("Show Recents")} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, done = std::move(done)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    return done(Status::failure("the desktop showed no notice: " +
                                                reply.error().message().toStdString()));
                }
                shown_.insert(reply.value());
                done(Status::success());
            });
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action) {
    if (!shown_.contains(id)) return;  // another application's notice
    if (action == kDefaultAction) onChosen_();
}

void DesktopNotifier::onClosed(uint id, uint) { shown_.remove(id); }

}  // namespace talvera::qt
