// The whole life of the phone process: start-up, the event loop, and the way out.
#pragma once

#include <string>
#include <vector>

#include "talvera/launch.hpp"

namespace talvera::qt {

// Starts the phone and runs it until "Quit Application"; returns the exit status (0). A start
// while the phone of the same profile runs hands the arguments to it and returns 0 at once, or
// fails (exit_status::kStartupFailure) when that phone does not take them within a bound. launch
// is the arguments as readCommandLine read them.
int runPhone(const char* programName, const std::vector<std::string>& arguments,
             const LaunchRequest& launch);

}  // namespace talvera::qt
