#include "tray.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <cstdio>
#include <optional>
#include <string>

namespace talvera::qt {

Tray::Tray(Window& window, App& app, std::function<void(std::string_view state)> setDoNotDisturb,
           QObject* parent)
    : QObject(parent), window_(window), app_(app), setDoNotDisturb_(std::move(setDoNotDisturb)) {}

void Tray::showStatus(const TrayStatus& status) {
    if (status == status_) return;
    status_ = status;
    buildMenu();
}

void Tray::buildMenu() {
    menu_.clear();
    for (const MenuEntry& entry : trayMenu(status_)) {
        QAction* action = menu_.addAction(QString::fromStdString(entry.label));
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
        action->setEnabled(entry.enabled);
        const std::string id(entry.id);
        connect(action, &QAction::triggered, this, [this, id] {
            if (id == kMenuDoNotDisturb) {
                setDoNotDisturb_(doNotDisturbChoice(status_));
            } else {
                handleMenuChoice(id, &window_, app_);
            }
        });
    }
    icon_.setToolTip(QString::fromStdString(trayToolTip(status_)));
}

Status Tray::setUp(const QIcon& icon) {
    if (icon.isNull()) return Status::failure("the tray icon has no image");
    buildMenu();
    icon_.setIcon(icon);
    icon_.setContextMenu(&menu_);  // opened by the right button
    connect(&icon_, &QSystemTrayIcon::activated, this, &Tray::onActivated);
    qApp->installEventFilter(this);
    icon_.show();
    if (!desktopHasTray()) {
        std::fputs(
            "talvera-phone: the desktop has no system tray; closing the window minimizes it\n",
            stderr);
    }
    return Status::success();
}

namespace {

std::optional<TrayEvent::Button> trayButton(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return TrayEvent::Button::Left;
        case Qt::RightButton:
            return TrayEvent::Button::Right;
        case Qt::MiddleButton:
            return TrayEvent::Button::Middle;
        default:
            return std::nullopt;
    }
}

}  // namespace

bool Tray::eventFilter(QObject* watched, QEvent* event) {
    // Without a StatusNotifier host, Qt draws the icon in an X11 embedded widget of its own and
    // reports a left click when the button goes down; the tray handler acts when it comes up.
    // So the button events are taken from that widget, and its activations are not used.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick) {
        return false;
    }
    if (!watched->isWidgetType() || !watched->inherits("QSystemTrayIconSys")) return false;
    buttonEventsSeen_ = true;
    const auto button = trayButton(static_cast<QMouseEvent*>(event)->button());
    if (!button) return false;
    using Kind = TrayEvent::Kind;
    using State = TrayEvent::ButtonState;
    if (type == QEvent::MouseButtonDblClick) {
        handleTrayEvent({Kind::DoubleClick, *button, State::Down}, &window_);
    }
    handleTrayEvent(
        {Kind::Click, *button, type == QEvent::MouseButtonRelease ? State::Up : State::Down},
        &window_);
    return false;  // Qt still opens the menu on the right button
}

void Tray::onActivated(QSystemTrayIcon::ActivationReason reason) {
    if (buttonEventsSeen_) return;
    // A StatusNotifier host reports clicks, not buttons: a left click is Trigger, and the second
    // click of a double click comes as DoubleClick only, though it is a left release too.
    using Kind = TrayEvent::Kind;
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            handleTrayEvent({Kind::Click, TrayEvent::Button::Left, TrayEvent::ButtonState::Up},
                            &window_);
            break;
        case QSystemTrayIcon::DoubleClick:
            handleTrayEvent({Kind::Click, TrayEvent::Button::Left, TrayEvent::ButtonState::Up},
                            &window_);
            handleTrayEvent({Kind::DoubleClick}, &window_);
            break;
        case QSystemTrayIcon::MiddleClick:
            handleTrayEvent({Kind::Click, TrayEvent::Button::Middle, TrayEvent::ButtonState::Up},
                            &window_);
            break;
        default:  // Context: the menu opens by itself
            break;
    }
}

}  // namespace talvera::qt
