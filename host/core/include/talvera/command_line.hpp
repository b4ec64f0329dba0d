// What a command line asks of this process, settled before any window system is touched: the
// usage, the version, actions for the running phone, or a start of the phone.
#pragma once

#include <string>
#include <vector>

#include "talvera/launch.hpp"
#include "talvera/result.hpp"

namespace talvera {

// The exit statuses of talvera-phone, as --help and the manual page list them.
namespace exit_status {
inline constexpr int kDone = 0;
// The running phone took the actions and could not do one of them (no call rings, say).
inline constexpr int kRefused = 1;
// The command line is wrong; nothing was done.
inline constexpr int kUsage = 2;
// No phone runs on this profile; none was started for the actions.
inline constexpr int kNoPhone = 3;
// The running phone did not answer within its bound; it may still do the actions.
inline constexpr int kNoAnswer = 4;
// The phone could not start, or the running phone did not take a start's command line.
inline constexpr int kStartupFailure = 101;
}  // namespace exit_status

enum class Invocation {
    Help,
    Version,
    // Only actions: they go to the running phone, and none is started for them.
    Actions,
    // A plain start, --hidden or calling links (actions beside them go along).
    Start,
};

struct CommandLine {
    Invocation invocation = Invocation::Start;
    LaunchRequest request;
};

// Reads the arguments after the program name. --help (-h) and --version win over everything else.
// An unknown option (an argument starting with "-"), a --dnd without its state and an argument
// past the bounds of checkLaunchArguments are usage errors, whose text names the argument.
// Anything else that is not a calling link is ignored, as parseLaunchArguments does.
Result<CommandLine> readCommandLine(const std::vector<std::string>& arguments);

// The text of --help: the forms of the command line, every option and action, the exit statuses,
// the files and the environment.
std::string usageText();
// "Talvera Phone 1.5.1"
std::string versionText();

}  // namespace talvera
