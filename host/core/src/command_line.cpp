/*
 * Turns the program's arguments into a help, version, start or actions invocation, or into an
 * error text. Help and version are looked for first, then unknown options, and only arguments that
 * pass the launch checks are parsed. The usage and version texts are built here too.
 */
#include "talvera/command_line.hpp"

#include <string_view>

#include "talvera/config.hpp"

namespace talvera {
namespace {

constexpr std::string_view kVersionOption = "--version";

// Matches whole arguments only, so a combined -hv is not help.
bool isHelpOption(std::string_view argument) { return argument == "--help" || argument == "-h"; }

// "-x" and "--x": a lone "-" names no option.
bool looksLikeOption(std::string_view argument) {
    return argument.size() > 1 && argument.front() == '-';
}

// An option missing here is refused by readCommandLine unless it directly follows --dnd.
bool isKnownOption(std::string_view argument) {
    return isHelpOption(argument) || argument == kVersionOption || isLaunchOption(argument);
}

}  // namespace

Result<CommandLine> readCommandLine(const std::vector<std::string>& arguments) {
    // A help option anywhere wins, even beside an unknown option or a --version that stands before
    // it, which is why this loop ends before the next begins.
    for (const std::string& argument : arguments) {
        if (isHelpOption(argument)) {
            return Result<CommandLine>::success({Invocation::Help, {}});
        }
    }
    for (const std::string& argument : arguments) {
        if (argument == kVersionOption) {
            return Result<CommandLine>::success({Invocation::Version, {}});
        }
    }
    // A --dnd state is the argument after it; "--dnd" itself is checked below.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool dndState = i > 0 && arguments[i - 1] == kDndOption;
        // In --dnd -x the -x is taken as a state and passed over, to be judged by
        // checkLaunchArguments.
        if (!dndState && looksLikeOption(argument) && !isKnownOption(argument)) {
            return Result<CommandLine>::failure("unknown option " + quotedArgument(argument) +
                                                "; nothing was done.");
        }
    }
    // Parsing comes after this check, so parseLaunchArguments sees only arguments that passed.
    if (Status acceptable = checkLaunchArguments(arguments); !acceptable) {
        return Result<CommandLine>::failure(acceptable.error());
    }
    CommandLine line{Invocation::Start, parseLaunchArguments(arguments)};
    const LaunchRequest& request = line.request;
    // A link or --hidden makes it a start even with actions: --answer alone is Actions, --answer
    // with a tel: link is Start. No arguments at all is Start too.
    if (!request.actions.empty() && request.links.empty() && !request.hidden) {
        line.invocation = Invocation::Actions;
    }
    return Result<CommandLine>::success(std::move(line));
}

std::string usageText() {
    // The length of the id is not measured: the spaces in the literals after it are fixed, so
    // another kAppId shifts those columns.
    const std::string id(config::kAppId);
    // The options listed must be kept in step by hand with those readCommandLine accepts.
    return "Usage: talvera-phone [--hidden] [LINK...]\n"
           "       talvera-phone ACTION...\n"
           "       talvera-phone --help | --version\n"
           "\n" +
           std::string(config::kProductName) +
           " is a desktop SIP softphone. A start while the phone runs goes to the\n"
           "running phone: its window comes up, or it takes the links and actions.\n"
           "\n"
           "Starting the phone:\n"
           "  LINK                a tel:, sip: or callto: link: the Keypad shows whom it names,\n"
           "                      ready to call\n"
           "  --hidden            start in the notification area, window hidden\n"
           "\n"
           "Actions for the running phone (they never start one, and need no display):\n"
           "  --answer            answer the ringing call\n"
           "  --hangup            decline the ringing call, or end the call\n"
           "  --toggle-mute       mute or unmute the call\n"
           "  --dnd on|off|toggle set Do Not Disturb\n"
           "\n"
           "  -h, --help          print this help and exit\n"
           "  --version           print the version and exit\n"
           "\n"
           "Exit status:\n"
           "  0    done\n"
           "  1    the running phone refused an action (no call rings, say)\n"
           "  2    the command line is wrong; nothing was done\n"
           "  3    no phone is running; none was started for the actions\n"
           "  4    the running phone did not answer in time\n"
           "  101  the phone could not start, or the running phone did not take the start\n"
           "\n"
           "Files:\n"
           "  $XDG_DATA_HOME/" +
           id +
           "/                 account, contacts, calls, settings\n"
           "  $XDG_CONFIG_HOME/autostart/" +
           id +
           ".desktop  the start at login\n"
           "  $XDG_RUNTIME_DIR/" +
           id +
           "-*.sock            the running phone's socket\n"
           "\n"
           "Environment:\n"
           "  XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR\n"
           "                      where the files above live; each profile has a phone of its own\n"
           "  QT_LOGGING_RULES    qt.webenginecontext.info=true shows the web engine's start-up\n";
}

// Ends without a newline, unlike usageText.
std::string versionText() {
    return std::string(config::kProductName) + " " + std::string(config::kVersion);
}

}  // namespace talvera
