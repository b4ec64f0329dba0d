// Any text as the address of open_url.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "talvera/url_opener.hpp"

namespace {

// "http://" or "https://" in any letter case, then a host's first character.
bool webAddress(std::string_view url) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (url.size() <= scheme.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            same = same && (url[i] == scheme[i] || url[i] == std::toupper(scheme[i]));
        }
        const char first = url[scheme.size()];
        if (same && first != '/' && first != '?' && first != '#') return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const talvera::Status verdict = talvera::checkOpenableUrl(url);
    // Equality tests both directions: a web address refused breaks the check just as another
    // address accepted does.
    FUZZ_CHECK(verdict.ok() == webAddress(url));
    if (!verdict.ok()) FUZZ_CHECK(verdict.error() == "only http and https addresses can be opened");
    return 0;
}
