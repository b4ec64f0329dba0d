// Opens an address with the desktop's default handler: xdg-open started directly (no shell),
// the address as its one argument, not waited for.
#pragma once

#include "talvera/url_opener.hpp"

namespace talvera::qt {

class XdgUrlOpener final : public UrlOpener {
  public:
    Status open(const std::string& url) override;
};

}  // namespace talvera::qt
