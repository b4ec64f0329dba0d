// Any text as the WebSocket address of set_pbx_server.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "talvera/certificate_policy.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using talvera::parseWebSocketAddress;
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const auto address = parseWebSocketAddress(url);
    if (!address) return 0;

    // Only ws and wss, whatever the letter case.
    std::string scheme(url.substr(0, url.find("://")));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    FUZZ_CHECK(scheme == "ws" || scheme == "wss");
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
        FUZZ_CHECK(parseWebSocketAddress("WSS://" + authority) == address);
        FUZZ_CHECK(parseWebSocketAddress("ws://" + authority + "/ws?x#y") == address);
    }
    return 0;
}
