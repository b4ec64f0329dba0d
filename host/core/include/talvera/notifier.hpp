// Desktop notifications of the phone.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "talvera/result.hpp"

namespace talvera {

// A caller as a notice names them.
struct Caller {
    std::string name;
    std::string number;
};

// Every done below runs once on the main thread, when the desktop has taken the notice or refused.
class Notifier {
  public:
    virtual ~Notifier() = default;
    // Shows "Missed call" with the caller's name or number; choosing the notice shows the Recents
    // screen.
    virtual void notifyMissedCall(const std::string& caller, std::function<void(Status)> done) = 0;
    // Shows "Incoming call" from the caller, urgent, with "Answer" and "Decline" where the
    // notification service offers actions, else as a plain notice that raises the window when
    // chosen. Replaces the one shown before.
    virtual void notifyIncomingCall(const Caller& caller, std::function<void(Status)> done) = 0;
    // Takes the incoming-call notice off the desktop (the call stopped ringing); nothing when none
    // is shown, and a notice still on its way is taken off once it arrives.
    virtual void withdrawIncomingCall() = 0;
    // Shows a reminder to call the caller back, with "Call Back", which dials their number.
    virtual void notifyReminder(const Caller& caller, std::function<void(Status)> done) = 0;
};

// The caller as a notice's plain text: "Name\nNumber", or the one of them that says anything
// when the name is empty or only repeats the number.
std::string callerText(const Caller& caller);

// A notice's body as notification servers read it: markup (<b>, <a href=…>, <img src=…>), with
// entities. Plain text goes in with &, < and > escaped, so a caller's name shows as written and is
// never taken as a link or an image. Every body a notifier sends passes through here.
std::string notificationBodyMarkup(std::string_view plainText);

}  // namespace talvera
