// What a start of the phone asks for: its command line, and the calling links on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "talvera/result.hpp"

namespace talvera {

// The start option of the login autostart entry: start in the tray without showing the window.
inline constexpr std::string_view kHiddenOption = "--hidden";
// The action option that takes a state as its next argument.
inline constexpr std::string_view kDndOption = "--dnd";

// What a start asks the running phone to do, so that desktop hotkeys can drive it: "answer",
// "hangup", "toggleMute", or "dnd" with its state "on", "off" or "toggle".
struct DesktopAction {
    std::string name;
    std::string state;  // only for "dnd"

    bool operator==(const DesktopAction&) const = default;
};

struct LaunchRequest {
    bool hidden = false;
    // --answer, --hangup, --toggle-mute and --dnd on|off|toggle, in command-line order.
    std::vector<DesktopAction> actions;
    // The calling links (tel:, sip:, callto:), in command-line order.
    std::vector<std::string> links;
    // Every other argument: none of these, and only logged.
    std::vector<std::string> ignored;
};

// Reads the arguments after the program name. The links of a desktop entry's %U arrive as they
// are, one an argument; anything that is neither --hidden, an action nor a calling link is
// ignored. A --dnd without a state is ignored too (checkLaunchArguments refuses it first).
LaunchRequest parseLaunchArguments(const std::vector<std::string>& arguments);

// Whether the argument is --hidden or an action's option.
bool isLaunchOption(std::string_view argument);

// The part of a calling link that names whom to call, percent-decoded: "tel:+1%20555%200100" gives
// "+1 555 0100", "sip:2002@example.org;transport=ws" gives "2002", "callto://2002" gives "2002".
// Scheme letters may be of either case. Nothing for any other scheme, or a link without a target.
std::optional<std::string> dialLinkTarget(std::string_view link);

// A calling link names one number or address: a few dozen bytes. Far longer is not a link to call.
inline constexpr std::size_t kMaxLinkBytes = 2048;
// The whole command line as the running phone takes it (encodeLaunchMessage), with room below the
// instance socket's own limit of 64 KiB.
inline constexpr std::size_t kMaxLaunchMessageBytes = 60 * 1024;

// Whether the command line may be handed to a phone: every --dnd followed by on, off or toggle,
// every link within kMaxLinkBytes and the whole message within kMaxLaunchMessageBytes. The refusal
// names the argument (its start, escaped) and says what the user can do.
Status checkLaunchArguments(const std::vector<std::string>& arguments);

// An argument as a message shows it: its first 40 bytes ("..." after a longer one), escaped as a
// JSON string, so that no control character reaches the terminal.
std::string quotedArgument(std::string_view argument);

// The command line as one JSON text ({"args":[…]}), as a second start hands it to the running
// phone, and back. The reading gives nothing for a text that is not such a message.
std::string encodeLaunchMessage(const std::vector<std::string>& arguments);
std::optional<std::vector<std::string>> decodeLaunchMessage(std::string_view text);

}  // namespace talvera
