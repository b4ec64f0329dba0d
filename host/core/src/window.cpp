#include "talvera/window.hpp"

namespace talvera {

void handleTrayEvent(const TrayEvent& event, Window* window) {
    const bool leftRelease = event.kind == TrayEvent::Kind::Click &&
                             event.button == TrayEvent::Button::Left &&
                             event.state == TrayEvent::ButtonState::Up;
    if (!leftRelease || !window) return;

    const Result<bool> visible = window->isVisible();
    if (visible.ok() && visible.value()) {
        (void)window->hide();
    } else {
        (void)window->show();
        (void)window->setFocus();
    }
}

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
    if (desktopHasTray) {
        (void)window.hide();
    } else {
        (void)window.minimize();
    }
}

}  // namespace talvera
