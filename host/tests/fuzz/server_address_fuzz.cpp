// Any text as the server address of certificate_refusal and trust_certificate.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "talvera/certificate_policy.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using talvera::parseServerAddress;
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const auto address = parseServerAddress(url);
    if (!address) return 0;

    // Only ws, wss, http, https, ldap and ldaps, whatever the letter case.
    std::string scheme(url.substr(0, url.find("://")));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    FUZZ_CHECK(scheme == "ws" || scheme == "wss" || scheme == "http" || scheme == "https" ||
               scheme == "ldap" || scheme == "ldaps");
    // A host within the authority, lower-cased, and a port.
    FUZZ_CHECK(!address->host.empty() && address->port != 0);
    FUZZ_CHECK(address->host.find_first_of("/?#@") == std::string::npos);
    FUZZ_CHECK(std::none_of(address->host.begin(), address->host.end(),
                            [](unsigned char c) { return std::isupper(c); }));
    // Written out again (IPv6 in brackets), the address reads the same, path or none.
    if (address->host.find_first_of("[]") == std::string::npos) {
        const bool ipv6 = address->host.find(':') != std::string::npos;
        const std::string authority = (ipv6 ? "[" + address->host + "]" : address->host) + ":" +
                                      std::to_string(address->port);
        FUZZ_CHECK(parseServerAddress("WSS://" + authority) == address);
        FUZZ_CHECK(parseServerAddress("ws://" + authority + "/ws?x#y") == address);
        FUZZ_CHECK(parseServerAddress("HTTPS://" + authority + "/api") == address);
        FUZZ_CHECK(parseServerAddress("LDAPS://" + authority + "/") == address);
    }
    return 0;
}
