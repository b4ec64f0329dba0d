// Desktop notifications of the phone.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "talvera/result.hpp"

namespace talvera {

class Notifier {
  public:
    virtual ~Notifier() = default;
    // Shows "Missed call" with the caller's name or number; choosing the notice shows the Recents
    // screen. done runs once on the main thread, when the desktop has taken the notice or refused.
    virtual void notifyMissedCall(const std::string& caller, std::function<void(Status)> done) = 0;
};

// A notice's body as notification servers read it: markup (<b>, <a href=…>, <img src=…>), with
// entities. Plain text goes in with &, < and > escaped, so a caller's name shows as written and is
// never taken as a link or an image. Every body a notifier sends passes through here.
std::string notificationBodyMarkup(std::string_view plainText);

}  // namespace talvera
