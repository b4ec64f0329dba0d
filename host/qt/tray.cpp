#include "tray.hpp"

#include <cstdio>
#include <string>

namespace talvera::qt {

Tray::Tray(Window& window, App& app, QObject* parent)
    : QObject(parent), window_(window), app_(app) {}

Status Tray::setUp(const QIcon& icon) {
    if (icon.isNull()) return Status::failure("the tray icon has no image");
    for (const MenuEntry& entry : kTrayMenu) {
        QAction* action =
            menu_.addAction(QString::fromUtf8(entry.label.data(), entry.label.size()));
        const std::string id(entry.id);
        connect(action, &QAction::triggered, this,
                [this, id] { handleMenuChoice(id, &window_, app_); });
    }
    icon_.setIcon(icon);
    icon_.setContextMenu(&menu_);  // opened by the right button
    connect(&icon_, &QSystemTrayIcon::activated, this, &Tray::onActivated);
    icon_.show();
    if (!desktopHasTray()) {
        std::fputs(
            "talvera-phone: the desktop has no system tray; closing the window minimizes it\n",
            stderr);
    }
    return Status::success();
}

void Tray::onActivated(QSystemTrayIcon::ActivationReason reason) {
    // Qt reports a left click as Trigger, and the second click of a double click as DoubleClick
    // only: that second click is a release of the left button too.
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
