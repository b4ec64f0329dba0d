/*
 * Builds the tray menu and tooltip from a TrayStatus and turns tray, menu and close events into
 * window calls. The ids that trayMenu gives its entries are what handleMenuChoice compares.
 * Results of showing, hiding and focusing are dropped, so a failure there stops nothing else.
 */
#include "talvera/window.hpp"

#include "talvera/config.hpp"

namespace talvera {
namespace {

std::string voicemailCount(int count) {
    return std::to_string(count) + (count == 1 ? " New Voicemail" : " New Voicemails");
}

}  // namespace

std::vector<MenuEntry> trayMenu(const TrayStatus& status) {
    std::vector<MenuEntry> menu = {
        {.id = kMenuShow, .label = "Show " + std::string(config::kProductName)},
        {.id = kMenuDoNotDisturb,
         .label = "Do Not Disturb",
         .checkable = true,
         .checked = status.doNotDisturb},
    };
    // The entry only informs, so it is disabled, and it is left out when there is nothing new.
    if (status.newVoicemails > 0) {
        menu.push_back({.id = kMenuVoicemail,
                        .label = voicemailCount(status.newVoicemails),
                        .enabled = false});
    }
    menu.push_back({.id = kMenuQuit, .label = "Quit Application"});
    return menu;
}

std::string trayToolTip(const TrayStatus& status) {
    std::string tip(config::kProductName);
    if (status.doNotDisturb) tip += "\nDo Not Disturb";
    if (status.newVoicemails > 0) tip += "\n" + voicemailCount(status.newVoicemails);
    return tip;
}

std::string_view doNotDisturbChoice(const TrayStatus& status) {
    // Names the state to switch to, not the present one: "off" while Do Not Disturb is on.
    return status.doNotDisturb ? "off" : "on";
}

void handleTrayEvent(const TrayEvent& event, Window* window) {
    // Acting on the release alone keeps a press and its release from toggling the window twice.
    const bool leftRelease = event.kind == TrayEvent::Kind::Click &&
                             event.button == TrayEvent::Button::Left &&
                             event.state == TrayEvent::ButtonState::Up;
    if (!leftRelease || !window) return;

    const Result<bool> visible = window->isVisible();
    // If visibility cannot be determined, the window is shown rather than hidden.
    if (visible.ok() && visible.value()) {
        (void)window->hide();
    } else {
        (void)window->show();
        (void)window->setFocus();
    }
}

// Quitting works without a window. Ids other than show and quit have no effect here.
void handleMenuChoice(std::string_view id, Window* window, App& app) {
    if (id == kMenuShow) {
        if (!window) return;
        (void)window->show();
        (void)window->setFocus();
    } else if (id == kMenuQuit) {
        app.requestExit(0);
    }
}

void handleCloseRequest(Window& window, bool desktopHasTray) {
    // Without a tray there is no icon to bring a hidden window back, so it is minimized instead.
    if (desktopHasTray) {
        (void)window.hide();
    } else {
        (void)window.minimize();
    }
}

}  // namespace talvera
