#include "talvera/url_opener.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace talvera {

Status checkOpenableUrl(std::string_view url) {
    const auto colon = url.find(':');
    std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const std::string_view rest = url.substr(scheme.size());
    const bool webScheme = scheme == "http" || scheme == "https";
    // "://" and at least one character of the host, which must not start another path.
    const bool hasHost =
        rest.starts_with("://") && rest.size() > 3 && rest.find_first_of("/?#", 3) != 3;
    if (webScheme && hasHost) return Status::success();
    return Status::failure("only http and https addresses can be opened");
}

}  // namespace talvera
