/*
 * Runs UpdateFetcher against a local HTTPS server and compares the body or the error text with
 * what is expected. One server and one manifest folder serve the whole suite, and a test picks the
 * server's behaviour through the route put before /update.json. Tests that need another address,
 * other trusted roots or the bridge build their own fetcher or harness from the same server. Since
 * the server is shared, a test must not leave changed process state, such as environment
 * variables, to the next one.
 */
#include "talvera/update_fetcher.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>

#include "bridge_harness.hpp"
#include "talvera/config.hpp"
#include "update_server.hpp"

namespace talvera {
namespace {

// A manifest with non-ASCII text, so the UTF-8 path is seen whole.
const std::string kManifest =
    "{\"version\":\"1.6.0\",\"notes\":\"Caf\xC3\xA9 \xE0\xA6\xAC\xE0\xA6\xBE\",\"url\":\"\"}\n";
// Read from the fetcher itself, so the tests at kCap and kCap + 1 move along when the limit
// changes.
constexpr std::size_t kCap = UpdateFetcher::kMaxBodyBytes;

class FetchUpdateManifest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        manifestDir = std::make_unique<testing::TempDir>();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the server is started with its path.
        std::ofstream(manifestDir->path() / "update.json", std::ios::binary) << kManifest;
        server = std::make_unique<testing::UpdateServer>(manifestDir->path() / "update.json");
    }
    static void TearDownTestSuite() {
        // The server goes first, so it never runs with its manifest folder already removed.
        server.reset();
        manifestDir.reset();
    }

    // Fetches base + route + "/update.json", trusting the test CA only.
    static Result<std::string> fetch(const std::string& route) {
        // A new fetcher for each call keeps requests independent. It gets the address without
        // /update.json and appends that itself: "/status/404" is requested as base +
        // "/status/404/update.json", the form address() builds for the expected errors.
        return UpdateFetcher(server->base() + route, server->caPem()).fetch();
    }
    static std::string address(const std::string& route) {
        return server->base() + route + "/update.json";
    }

    // Static because googletest makes a new fixture object for each test, while the suite set-up
    // runs once and without an object.
    static inline std::unique_ptr<testing::TempDir> manifestDir;
    static inline std::unique_ptr<testing::UpdateServer> server;
};

TEST_F(FetchUpdateManifest, ReturnsTheBodyAsText) {
    const auto fetched = fetch("");
    ASSERT_TRUE(fetched.ok()) << fetched.error();
    // Compares every byte, including the final newline, so trimming the body would fail here.
    EXPECT_EQ(fetched.value(), kManifest);
}

TEST_F(FetchUpdateManifest, SendsOnlyTheClientsOwnHeaders) {
    const auto fetched = fetch("/headers");
    ASSERT_TRUE(fetched.ok()) << fetched.error();
    const Json headers = Json::parse(fetched.value());
    EXPECT_EQ(headers, (Json{{"host", server->base().substr(std::string("https://").size())},
                             {"user-agent", "TalveraPhone/" + std::string(config::kVersion)},
                             {"accept", "*/*"},
                             {"accept-encoding", "gzip"}}));
}

TEST_F(FetchUpdateManifest, FailureStatusNamesTheAddress) {
    const auto fetched = fetch("/status/404");
    ASSERT_FALSE(fetched.ok());
    // The error begins with the full address that was requested, not with the base given to the
    // fetcher.
    EXPECT_EQ(fetched.error(), address("/status/404") + ": status code 404");
    EXPECT_EQ(fetch("/status/500").error(), address("/status/500") + ": status code 500");
}

TEST_F(FetchUpdateManifest, FollowsFiveRedirectsButNotSix) {
    const auto five = fetch("/redirect/5");
    ASSERT_TRUE(five.ok()) << five.error();
    EXPECT_EQ(five.value(), kManifest);

    // One more hop than the limit: the fifth redirect is still followed, the sixth ends the fetch
    // with an error.
    const auto six = fetch("/redirect/6");
    ASSERT_FALSE(six.ok());
    EXPECT_NE(six.error().find("Maximum (5) redirects followed"), std::string::npos) << six.error();
}

TEST_F(FetchUpdateManifest, FailureAfterRedirectsNamesBothAddresses) {
    const auto fetched = fetch("/redirect/2/status/404");
    ASSERT_FALSE(fetched.ok());
    // The address that gave the final answer comes first and the one asked for follows in
    // brackets. Starting at /redirect/2, two hops end at /redirect/0, whose status is the one
    // reported.
    EXPECT_EQ(fetched.error(), address("/redirect/0/status/404") +
                                   ": status code 404 (redirected from " +
                                   address("/redirect/2/status/404") + ")");
}

TEST_F(FetchUpdateManifest, AcceptsExactlyTheSizeLimit) {
    const auto atLimit = fetch("/size/" + std::to_string(kCap));
    ASSERT_TRUE(atLimit.ok()) << atLimit.error();
    EXPECT_EQ(atLimit.value(), std::string(kCap, 'x'));

    // A single extra byte turns success into failure, so the limit is inclusive.
    const auto overLimit = fetch("/size/" + std::to_string(kCap + 1));
    ASSERT_FALSE(overLimit.ok());
    EXPECT_NE(overLimit.error().find("too big"), std::string::npos) << overLimit.error();
}

TEST_F(FetchUpdateManifest, DecodesGzipAndLimitsTheDecodedSize) {
    const auto gzip = fetch("/gzip");
    ASSERT_TRUE(gzip.ok()) << gzip.error();
    EXPECT_EQ(gzip.value(), kManifest);

    // The limit counts decoded bytes: exactly kCap after inflating passes, whatever the compressed
    // length was.
    const auto atLimit = fetch("/gzip-size/" + std::to_string(kCap));
    ASSERT_TRUE(atLimit.ok()) << atLimit.error();
    EXPECT_EQ(atLimit.value().size(), kCap);

    // A few kilobytes on the wire that inflate past the limit.
    const auto bomb = fetch("/gzip-size/" + std::to_string(kCap + 1));
    ASSERT_FALSE(bomb.ok());
    EXPECT_NE(bomb.error().find("too big"), std::string::npos) << bomb.error();
}

TEST_F(FetchUpdateManifest, ReplacesInvalidUtf8) {
    const auto fetched = fetch("/invalid-utf8");
    ASSERT_TRUE(fetched.ok()) << fetched.error();
    // Each invalid place becomes one U+FFFD, which is EF BF BD in UTF-8. The literal is split
    // before "b" and "c" because both are hex digits and would otherwise be read as part of the
    // preceding \xBD escape.
    EXPECT_EQ(fetched.value(),
              "{\"v\":\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD"
              "c\xEF\xBF\xBD\"}");
}

TEST_F(FetchUpdateManifest, RefusesUntrustedCertificates) {
    // The test CA is trusted here too, but it did not sign the certificate at this address, so the
    // fetch has to fail.
    const auto selfSigned = UpdateFetcher(server->untrustedBase(), server->caPem()).fetch();
    ASSERT_FALSE(selfSigned.ok());
    EXPECT_NE(selfSigned.error().find("certificate"), std::string::npos) << selfSigned.error();

    // The compiled-in roots do not hold the test CA, and the system store is not consulted.
    const auto publicRoots =
        UpdateFetcher(server->base(), std::string(config::trustedRootsPem())).fetch();
    // Same server as in the successful tests with only the roots exchanged, so the refusal comes
    // from the choice of roots.
    ASSERT_FALSE(publicRoots.ok());
    EXPECT_NE(publicRoots.error().find("certificate"), std::string::npos) << publicRoots.error();
}

TEST_F(FetchUpdateManifest, IgnoresProxyEnvironmentVariables) {
    const char* names[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"};
    // If the fetcher honoured one of these variables, its request would go to a dead port and
    // fail.
    for (const char* name : names) setenv(name, "http://127.0.0.1:9", 1);  // nothing listens there
    const auto fetched = fetch("");
    // Cleared before the assertion, because a failing ASSERT leaves the test at once and the later
    // tests would inherit the variables.
    for (const char* name : names) unsetenv(name);
    ASSERT_TRUE(fetched.ok()) << fetched.error();
    EXPECT_EQ(fetched.value(), kManifest);
}

TEST_F(FetchUpdateManifest, ReportsConnectionFailures) {
    // Only a non-empty message is required, so the wording for a refused connection stays free.
    const auto fetched = UpdateFetcher("https://127.0.0.1:9", server->caPem()).fetch();
    ASSERT_FALSE(fetched.ok());
    EXPECT_FALSE(fetched.error().empty());
}

TEST_F(FetchUpdateManifest, ThroughTheBridgeAnswersLater) {
    testing::BridgeHarness harness(server->base(), server->caPem());
    // The bridge must pass on the same body as a direct fetch, and an argument the command does
    // not use must not disturb it.
    EXPECT_EQ(harness.invoke("fetch_update_manifest", {{"ignored", true}}, 30000),
              testing::success(1, kManifest));

    // The address is fixed when a harness is built, so the failure case needs a second one. Its
    // error text equals that of the direct fetch.
    testing::BridgeHarness failing(server->base() + "/status/404", server->caPem());
    EXPECT_EQ(failing.invoke("fetch_update_manifest", Json::object(), 30000),
              testing::failure(1, address("/status/404") + ": status code 404"));
}

}  // namespace
}  // namespace talvera
