// The whole life of the phone process: start-up, the event loop, and the way out.
#pragma once

#include <string>
#include <vector>

namespace talvera::qt {

// Exit status of a failed start-up (its description goes to the standard error stream).
inline constexpr int kStartupFailure = 101;
// Exit status of a start whose command line was refused before anything started.
inline constexpr int kRefusedArguments = 2;

// Starts the phone and runs it until "Quit Application"; returns the exit status (0). A start
// while the phone of the same profile runs hands the arguments to it and returns 0 at once, or
// fails (kStartupFailure) when that phone does not take them within a bound.
int runPhone(const char* programName, const std::vector<std::string>& arguments);

}  // namespace talvera::qt
