// fetch_update_manifest: one GET of base + "/update.json" with libcurl.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "talvera/result.hpp"

namespace talvera {

class UpdateFetcher {
  public:
    static constexpr std::size_t kMaxBodyBytes = 10'485'760;  // of the decoded body
    static constexpr long kConnectTimeoutSeconds = 30;
    static constexpr long kMaxRedirects = 5;

    // baseAddress: scheme and host, e.g. config::kUpdateServerBase. trustedRootsPem: the only
    // roots the server's chain is verified against, e.g. config::trustedRootsPem().
    UpdateFetcher(std::string baseAddress, std::string trustedRootsPem);

    // The address fetched: base + "/update.json".
    const std::string& address() const { return address_; }

    // Blocks until the answer is read (only the connection has a time-out); call it off the main
    // thread. Safe to call from several threads at once: each call uses its own fresh connection.
    // Success: the body as UTF-8 text (gzip decoded, invalid bytes replaced by U+FFFD), whatever
    // it contains. Failures: "{address}: status code {status}" for a final status >= 400, with
    // " (redirected from {first address})" after redirects; a "too big" text past kMaxBodyBytes;
    // libcurl's one-line description for anything else (TLS, redirects, connection, ...).
    Result<std::string> fetch() const;

  private:
    std::string address_;
    std::string roots_;
};

// Bytes to UTF-8 text, each maximal invalid subsequence replaced by one U+FFFD.
std::string toUtf8Lossy(std::string_view bytes);

}  // namespace talvera
