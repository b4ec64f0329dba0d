// The login autostart entry: the desktop starts the phone hidden in the tray (--hidden) when the
// user logs in.
#pragma once

#include "talvera/result.hpp"

namespace talvera {

class Autostart {
  public:
    virtual ~Autostart() = default;
    // Whether the entry exists.
    virtual bool enabled() const = 0;
    // Writes the entry (whole) or removes it. Removing an entry that is not there succeeds; a
    // failure leaves the entry as it was and says why, with what the user can do about it.
    virtual Status setEnabled(bool on) = 0;
};

}  // namespace talvera
