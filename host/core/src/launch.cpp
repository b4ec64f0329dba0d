/*
 * Sorts command-line arguments into actions, links to dial, the hidden flag and the rest, and
 * packs them into a JSON message and back. parseLaunchArguments doesn't fail: what it can't use
 * goes into the ignored list. checkLaunchArguments is the strict counterpart that explains to the
 * user why a command line is refused. Both rely on dialLinkTarget to tell a calling link from
 * other text, so they agree on what a link is.
 */
#include "talvera/launch.hpp"

#include <array>
#include <nlohmann/json.hpp>

namespace talvera {
namespace {

constexpr std::array<std::string_view, 3> kDialSchemes = {"tel", "sip", "callto"};

// The action options: each names an action; --dnd takes its state as the next argument.
struct ActionOption {
    std::string_view option;
    std::string_view action;
    bool takesState = false;
};
constexpr std::array<ActionOption, 4> kActionOptions = {{
    {"--answer", "answer"},
    {"--hangup", "hangup"},
    {"--toggle-mute", "toggleMute"},
    {kDndOption, "dnd", true},
}};
constexpr std::array<std::string_view, 3> kDndStates = {"on", "off", "toggle"};

// Options must match exactly, letter case included. The pointer leads into the constant table, so
// it stays valid and nobody has to free it.
const ActionOption* actionOption(std::string_view argument) {
    for (const ActionOption& option : kActionOptions) {
        if (option.option == argument) return &option;
    }
    return nullptr;
}

bool isDndState(std::string_view text) {
    for (std::string_view state : kDndStates) {
        if (state == text) return true;
    }
    return false;
}

// Changes ASCII letters only and doesn't depend on the locale, unlike std::tolower.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The scheme of a link ("tel" of "TEL:123"), or nothing when the text has none.
std::optional<std::string_view> schemeOf(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    return text.substr(0, colon);
}

bool isDialScheme(std::string_view scheme) {
    for (std::string_view known : kDialSchemes) {
        if (equalsIgnoringCase(scheme, known)) return true;
    }
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "%20" and friends decoded; a "%" not followed by two hex digits stays as it is.
std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// Options are tried before links, and the order of the actions is kept. Links are stored as they
// were given, not as the decoded target.
LaunchRequest parseLaunchArguments(const std::vector<std::string>& arguments) {
    LaunchRequest request;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (const ActionOption* option = actionOption(argument)) {
            if (!option->takesState) {
                request.actions.push_back({std::string(option->action), ""});
            } else if (i + 1 < arguments.size() && isDndState(arguments[i + 1])) {
                // The increment consumes the state, so "on" isn't looked at again as an argument
                // of its own. Without a valid state only --dnd is ignored, and the argument after
                // it is handled normally.
                request.actions.push_back({std::string(option->action), arguments[++i]});
            } else {
                request.ignored.push_back(argument);
            }
        } else if (argument == kHiddenOption) {
            request.hidden = true;
        } else if (dialLinkTarget(argument)) {
            request.links.push_back(argument);
        } else {
            request.ignored.push_back(argument);
        }
    }
    return request;
}

// True for --dnd itself but not for the state behind it.
bool isLaunchOption(std::string_view argument) {
    return argument == kHiddenOption || actionOption(argument) != nullptr;
}

// Returns the number or user to call, or nothing if the text is no calling link or names nobody,
// as "tel:" does. "sip:101@pbx;transport=ws" loses its scheme, then the part from ";" on, then the
// part from "@" on, which leaves "101".
std::optional<std::string> dialLinkTarget(std::string_view link) {
    const std::optional<std::string_view> scheme = schemeOf(link);
    if (!scheme || !isDialScheme(*scheme)) return std::nullopt;
    std::string_view target = link.substr(scheme->size() + 1);
    if (target.starts_with("//")) target.remove_prefix(2);
    // Parameters (";phone-context=…", ";transport=ws") and headers ("?subject=…") name no one.
    target = target.substr(0, target.find_first_of(";?"));
    // A SIP address calls its user part; the host part is the account's own PBX.
    target = target.substr(0, target.find('@'));
    // Decoding comes last, so that an encoded separator belongs to the target: "sip:a%40b@pbx" is
    // cut at the real "@" and gives "a@b". Decoded first, it would be cut to "a".
    std::string decoded = percentDecoded(target);
    if (decoded.empty()) return std::nullopt;
    return decoded;
}

// Reports the first problem, looking for an incomplete --dnd before any length. Unlike
// parseLaunchArguments, it refuses the whole command line for a missing state.
Status checkLaunchArguments(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == kDndOption &&
            (i + 1 == arguments.size() || !isDndState(arguments[i + 1]))) {
            return Status::failure(
                "--dnd takes on, off or toggle (talvera-phone --dnd toggle); nothing was done.");
        }
    }
    for (const std::string& argument : arguments) {
        // This limit is for calling links alone; any other long argument is caught by the total
        // size below.
        if (argument.size() > kMaxLinkBytes && dialLinkTarget(argument)) {
            return Status::failure("the link " + quotedArgument(argument) + " is " +
                                   std::to_string(argument.size()) + " bytes long, more than the " +
                                   std::to_string(kMaxLinkBytes) +
                                   " a calling link may have; nothing was started. Dial the "
                                   "number on the Keypad instead.");
        }
    }
    // Measured on the encoded message, because that is longer than the arguments: "--answer" alone
    // becomes {"args":["--answer"]}, 21 bytes instead of 8, and escaped characters add more.
    const std::size_t size = encodeLaunchMessage(arguments).size();
    if (size > kMaxLaunchMessageBytes) {
        return Status::failure("the command line is " + std::to_string(size) +
                               " bytes long, more than the " +
                               std::to_string(kMaxLaunchMessageBytes) +
                               " the phone takes; nothing was started. Start it with fewer or "
                               "shorter arguments.");
    }
    return Status::success();
}

// Prepares an argument for a message to the user: at most 40 bytes of it, in quotes, with control
// characters and quotes escaped by the JSON output. The cut may split a UTF-8 character; the
// replace handler then puts a replacement character there, where the default would throw.
std::string quotedArgument(std::string_view argument) {
    constexpr std::size_t kShown = 40;
    std::string shown(argument.substr(0, kShown));
    if (argument.size() > kShown) shown += "...";
    return nlohmann::json(shown).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string encodeLaunchMessage(const std::vector<std::string>& arguments) {
    // Arguments need not be valid UTF-8. Invalid bytes are replaced instead of raising an
    // exception, so such an argument arrives changed after decodeLaunchMessage.
    return nlohmann::json{{"args", arguments}}.dump(-1, ' ', false,
                                                    nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<std::string>> decodeLaunchMessage(std::string_view text) {
    // With exceptions turned off, broken JSON gives a discarded value, which is not an object and
    // so fails the next check.
    const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (!message.is_object()) return std::nullopt;
    const auto args = message.find("args");
    if (args == message.end() || !args->is_array()) return std::nullopt;
    std::vector<std::string> arguments;
    for (const nlohmann::json& argument : *args) {
        // All or nothing: one entry that isn't a string rejects the message. An empty list is
        // valid and gives an empty vector, which differs from nothing.
        if (!argument.is_string()) return std::nullopt;
        arguments.push_back(argument.get<std::string>());
    }
    return arguments;
}

}  // namespace talvera
