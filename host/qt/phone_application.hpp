// The whole life of the phone process: start-up, the event loop, and the way out.
#pragma once

namespace talvera::qt {

// Exit status of a failed start-up (its description goes to the standard error stream).
inline constexpr int kStartupFailure = 101;

// Starts the phone and runs it until "Quit Application"; returns the exit status (0).
int runPhone(const char* programName);

}  // namespace talvera::qt
