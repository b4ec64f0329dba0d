// Desktop notifications of the phone.
#pragma once

#include <functional>
#include <string>

#include "talvera/result.hpp"

namespace talvera {

class Notifier {
  public:
    virtual ~Notifier() = default;
    // Shows "Missed call" with the caller's name or number; choosing the notice shows the Recents
    // screen. done runs once on the main thread, when the desktop has taken the notice or refused.
    virtual void notifyMissedCall(const std::string& caller, std::function<void(Status)> done) = 0;
};

}  // namespace talvera
