/*
 * Sends open_url requests through the bridge to a fake opener and checks both the reply and what
 * the opener received. Only http and https addresses with a host may reach it.
 */
#include <gtest/gtest.h>

#include "bridge_harness.hpp"

namespace talvera {
namespace {

using testing::BridgeHarness;
using testing::failure;
using testing::success;

TEST(OpenUrl, HandsHttpAndHttpsAddressesOverExactly) {
    BridgeHarness harness;
    const std::vector<std::string> addresses = {
        "https://example.test/download?a=1&b=2",         "http://example.test/a|b^c d & calc.exe",
        "HTTPS://Example.test/Talvera-Setup.exe",        "hTTp://127.0.0.1:8443/x#\"quoted\"",
        "https://example.test/%20encoded;$(whoami)`id`",
    };
    for (const std::string& url : addresses) {
        EXPECT_EQ(harness.invoke("open_url", {{"url", url}}), success(1, nullptr)) << url;
    }
    // The opener must get each address byte for byte, in order: no lowercasing, quoting or
    // decoding on the way, even with spaces and shell characters inside.
    EXPECT_EQ(harness.opener.opened, addresses);
}

TEST(OpenUrl, RefusesEverythingElseAndLaunchesNothing) {
    BridgeHarness harness;
    // Includes near misses: a leading space, a missing colon or slashes, an empty host, and
    // schemes that merely contain http or https.
    for (const char* url :
         {"", "file:///etc/passwd", "javascript:alert(1)", "mailto:a@example.test",
          "ftp://example.test/", "https:example.test", "https://", "http:///path",
          " https://example.test/", "https//example.test", "/relative/path", "calc.exe",
          "httpx://example.test/", "xhttps://example.test/"}) {
        EXPECT_EQ(harness.invoke("open_url", {{"url", url}}),
                  failure(1, "only http and https addresses can be opened"))
            << url;
    }
    EXPECT_TRUE(harness.opener.opened.empty());
}

TEST(OpenUrl, ReportsTheSystemsRefusal) {
    BridgeHarness harness;
    // The opener's own error text must reach the caller unchanged.
    harness.opener.failure = "no handler for the address";
    EXPECT_EQ(harness.invoke("open_url", {{"url", "https://example.test/"}}),
              failure(1, "no handler for the address"));
}

}  // namespace
}  // namespace talvera
