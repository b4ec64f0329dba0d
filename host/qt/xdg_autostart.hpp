// The login autostart entry as an XDG desktop entry in $XDG_CONFIG_HOME/autostart.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "talvera/autostart.hpp"
#include "talvera/result.hpp"

namespace talvera::qt {

class XdgAutostart final : public Autostart {
  public:
    // file: the entry's path ($XDG_CONFIG_HOME/autostart/<app id>.desktop).
    // executable: the absolute path of the program the entry starts.
    XdgAutostart(std::filesystem::path file, std::string executable);

    bool enabled() const override;
    // Writes through a temporary file, so a reader never sees half an entry.
    Status setEnabled(bool on) override;

    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
    std::string executable_;
};

// The entry's text: Name, Icon and Exec="<executable>" --hidden, the executable quoted and escaped
// as the desktop entry format asks, so that any path starts exactly that program. A path that the
// format cannot hold (not UTF-8, or a control character other than newline, tab and carriage
// return) is refused with a description.
Result<std::string> desktopEntryText(std::string_view executable);

}  // namespace talvera::qt
