// The tray icon with its two-entry menu. Clicks and choices go to the core's handlers.
#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include "talvera/result.hpp"
#include "talvera/window.hpp"

namespace talvera::qt {

class Tray final : public QObject {
    Q_OBJECT
  public:
    Tray(Window& window, App& app, QObject* parent = nullptr);

    // The setup step: builds the menu and the icon and shows it. Without a tray on the desktop
    // the icon waits for one to appear; that is not an error.
    Status setUp(const QIcon& icon);

    static bool desktopHasTray() { return QSystemTrayIcon::isSystemTrayAvailable(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    Window& window_;
    App& app_;
    QMenu menu_;
    QSystemTrayIcon icon_;
    bool buttonEventsSeen_ = false;  // the icon is Qt's own X11 widget (see eventFilter)
};

}  // namespace talvera::qt
