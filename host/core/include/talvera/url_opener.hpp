// open_url's hand-off to the system's default handler.
#pragma once

#include <string>
#include <string_view>

#include "talvera/result.hpp"

namespace talvera {

// The platform's default handler for addresses (the user's browser for http/https).
class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    // Opens exactly this address, without a command interpreter in between, and waits a bounded
    // time for the handler's verdict. Fails with the system's description when no handler takes
    // it. Blocks, so it is called on a background thread (one call at a time per address), only
    // with addresses that passed checkOpenableUrl.
    virtual Status open(const std::string& url) = 0;
};

// Only http and https addresses are opened (the scheme compared case-insensitively, followed by
// "://" and a host). Anything else fails with a description, and nothing is launched.
Status checkOpenableUrl(std::string_view url);

}  // namespace talvera
