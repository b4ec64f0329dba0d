// Opens an address with the desktop's default handler: xdg-open started directly (no shell), the
// address as its one argument, and its exit status awaited for a bounded time.
#pragma once

#include <chrono>

#include "talvera/url_opener.hpp"

namespace talvera::qt {

class XdgUrlOpener final : public UrlOpener {
  public:
    // How long open() waits for xdg-open's exit status. A handler that runs longer (a browser
    // started in the foreground) has taken the address: it counts as opened.
    static constexpr std::chrono::milliseconds kExitWait{5000};

    Status open(const std::string& url) override;
};

}  // namespace talvera::qt
