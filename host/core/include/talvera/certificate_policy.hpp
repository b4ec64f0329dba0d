// Which certificates the page may accept although they are not publicly trusted: only those of
// the PBX the engine uses (a LAN PBX with a self-signed certificate), pinned to the first one
// accepted there. Everything else is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "talvera/result.hpp"

namespace talvera {

// The host and port of a WebSocket address: "wss://pbx.example:8089/ws" -> {"pbx.example", 8089}.
// Scheme ws or wss (any letter case), default ports 80 and 443, host lower-cased, IPv6 brackets
// removed. Nothing for anything else.
struct HostPort {
    std::string host;
    std::uint16_t port;
    friend bool operator==(const HostPort&, const HostPort&) = default;
};
std::optional<HostPort> parseWebSocketAddress(std::string_view url);

// Main thread only.
class CertificatePolicy {
  public:
    // pinFile: JSON file in the profile folder (config::kCertificatePinsFile) holding the pins;
    // read now, rewritten on every change. A missing or unreadable file means no pins.
    explicit CertificatePolicy(std::filesystem::path pinFile);

    // The engine is about to use this PBX (set_pbx_server). newAccount clears the pin of its host
    // and port, so a new account's certificate can be accepted. Fails for an address that is not
    // ws/wss, or when the pins cannot be saved.
    Status setPbxServer(std::string_view websocketUrl, bool newAccount);

    // Asked for every certificate error of the page: may this untrusted certificate be accepted?
    // host as in the URL (case-insensitive, without IPv6 brackets); port as in the URL or, when
    // the URL has none, the scheme's default (443 for wss/https); sha256 is the SHA-256 of the
    // certificate's DER encoding in hex (any case, ':' separators allowed). Only the configured
    // PBX's host and port: yes when no pin exists there (the certificate is pinned now) or when it
    // matches the pin; no otherwise.
    bool allowUntrusted(std::string_view host, std::uint16_t port, std::string_view sha256);

    // The configured PBX, if set_pbx_server has been called.
    const std::optional<HostPort>& pbx() const { return pbx_; }

  private:
    Status savePins() const;

    std::filesystem::path pinFile_;
    std::optional<HostPort> pbx_;
    std::map<std::string, std::string> pins_;  // "host:port" -> lower-case hex fingerprint
};

}  // namespace talvera
