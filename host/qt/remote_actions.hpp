// The command line's actions sent to the running phone from a terminal, an SSH session or a hotkey
// daemon: no display and no window system are touched, and no phone is started.
#pragma once

#include <string>
#include <vector>

namespace talvera::qt {

// Hands the command line (an actions-only one, see readCommandLine) to the phone of this profile
// and waits for its outcome; says on the standard error stream what went wrong. Returns the exit
// status: done, refused, no phone running or no answer (exit_status).
int sendActions(const std::vector<std::string>& arguments);

}  // namespace talvera::qt
