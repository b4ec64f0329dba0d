// The main window as the host's handlers see it, and the handlers of the tray icon, the tray menu
// and the window's close request. All of it runs on the main thread, one event at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "talvera/result.hpp"

namespace talvera {

// The platform's main window. Each operation reports whether the window system accepted it.
class Window {
  public:
    virtual ~Window() = default;

    // Makes the window visible, also after it was hidden, and activates it. Nothing when visible.
    virtual Status show() = 0;
    // Restores the window when it is minimized; nothing otherwise.
    virtual Status unminimize() = 0;
    // Puts the window into the topmost layer or takes it out, without moving or activating it.
    virtual Status setAlwaysOnTop(bool on) = 0;
    // Only when visible, not minimized and not already active: makes it the active window.
    virtual Status setFocus() = 0;
    // Hides the window; the page in it keeps running.
    virtual Status hide() = 0;
    // Minimizes (iconifies) the window.
    virtual Status minimize() = 0;
    // Whether the window is visible in the window system's sense; a minimized window still is.
    virtual Result<bool> isVisible() = 0;
};

// Ends the application (the event loop ends, the process exits with the code).
class App {
  public:
    virtual ~App() = default;
    virtual void requestExit(int code) = 0;
};

// One event of the tray icon.
struct TrayEvent {
    enum class Kind { Click, DoubleClick, PointerEnter, PointerMove, PointerLeave };
    enum class Button { Left, Right, Middle };
    enum class ButtonState { Down, Up };

    Kind kind;
    Button button = Button::Left;         // for clicks
    ButtonState state = ButtonState::Up;  // for clicks
};

// What the page tells the tray (set_tray_status): Do Not Disturb and the new voicemails.
struct TrayStatus {
    bool doNotDisturb = false;
    int newVoicemails = 0;

    bool operator==(const TrayStatus&) const = default;
};

// One entry of the tray menu.
struct MenuEntry {
    std::string_view id;
    std::string label;
    bool checkable = false;
    bool checked = false;
    // A line that only tells something (the voicemail count) and cannot be chosen.
    bool enabled = true;

    bool operator==(const MenuEntry&) const = default;
};
inline constexpr std::string_view kMenuShow = "show";
inline constexpr std::string_view kMenuDoNotDisturb = "dnd";
inline constexpr std::string_view kMenuVoicemail = "voicemail";
inline constexpr std::string_view kMenuQuit = "quit";

// The tray icon as the page's commands see it.
class TrayIndicator {
  public:
    virtual ~TrayIndicator() = default;
    // Shows the status in the icon's tooltip and menu (trayMenu, trayToolTip).
    virtual void showStatus(const TrayStatus& status) = 0;
};

// The tray menu for a status, in display order: "Show Talvera Phone" first, the "Do Not
// Disturb" check item, the count of new voicemails when there are any, "Quit Application" last.
std::vector<MenuEntry> trayMenu(const TrayStatus& status);

// The tray icon's tooltip: the product name, then Do Not Disturb and new voicemails, one a line.
std::string trayToolTip(const TrayStatus& status);

// Tray icon event: only the release of the left button acts. It hides a visible window (a
// minimized window counts as visible); otherwise, also when the visibility query fails, it shows
// the window and then focuses it. Failures are ignored. A double click is delivered by the
// platform as two releases (plus a DoubleClick event, which is ignored). window may be null (no
// main window): nothing happens. The right button's menu is the platform's own (context menu).
void handleTrayEvent(const TrayEvent& event, Window* window);

// Tray menu choice: "show" shows then focuses the window (each failure ignored, the second step
// still tried; a minimized window stays minimized); "quit" requests exit code 0; other ids nothing
// ("dnd" goes to the page, see doNotDisturbChoice).
void handleMenuChoice(std::string_view id, Window* window, App& app);

// The Do Not Disturb state the check item asks for when chosen: "off" when on, "on" when off.
std::string_view doNotDisturbChoice(const TrayStatus& status);

// Close request of the main window. The caller always cancels the close (the window is never
// destroyed while the process runs); this hides the window, or minimizes it when the desktop has
// no tray, so that the window can still be found in the task bar. Failures are ignored.
void handleCloseRequest(Window& window, bool desktopHasTray);

}  // namespace talvera
