// The login autostart entry: an XDG desktop entry in $XDG_CONFIG_HOME/autostart that starts the
// phone hidden in the tray (--hidden) when the user logs in.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "talvera/result.hpp"

namespace talvera {

class Autostart {
  public:
    // file: the entry's path ($XDG_CONFIG_HOME/autostart/<app id>.desktop).
    // executable: the absolute path of the program the entry starts.
    Autostart(std::filesystem::path file, std::string executable);

    // Whether the entry exists.
    bool enabled() const;
    // Writes the entry (whole, through a temporary file) or removes it. Removing an entry that is
    // not there succeeds.
    Status setEnabled(bool on);

    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
    std::string executable_;
};

// The entry's text: Name, Icon and Exec="<executable>" --hidden, the executable quoted and escaped
// as the desktop entry format asks, so that any path starts exactly that program.
std::string autostartEntryText(std::string_view executable);

}  // namespace talvera
