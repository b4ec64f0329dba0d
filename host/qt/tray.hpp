// The tray icon with its menu and tooltip, which show the page's status (Do Not Disturb, new
// voicemails). Clicks and choices go to the core's handlers; Do Not Disturb goes to the page.
#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <string_view>

#include "talvera/result.hpp"
#include "talvera/window.hpp"

namespace talvera::qt {

class Tray final : public QObject, public TrayIndicator {
    Q_OBJECT
  public:
    // setDoNotDisturb gets "on" or "off" when the user chooses the menu's check item.
    Tray(Window& window, App& app, std::function<void(std::string_view state)> setDoNotDisturb,
         QObject* parent = nullptr);

    // The setup step: builds the menu and the icon and shows it. Without a tray on the desktop
    // the icon waits for one to appear; that is not an error.
    Status setUp(const QIcon& icon);

    static bool desktopHasTray() { return QSystemTrayIcon::isSystemTrayAvailable(); }

    void showStatus(const TrayStatus& status) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void buildMenu();

    Window& window_;
    App& app_;
    std::function<void(std::string_view state)> setDoNotDisturb_;
    TrayStatus status_;
    QMenu menu_;
    QSystemTrayIcon icon_;
    bool buttonEventsSeen_ = false;  // the icon is Qt's own X11 widget (see eventFilter)
};

}  // namespace talvera::qt
