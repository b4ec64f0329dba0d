// Which certificates the page may accept although they are not publicly trusted: those the user
// chose to trust, server by server (trust on first use, like SSH). A certificate that is not
// pinned at its server is refused, and the refusal is kept so that the page can show the user who
// presented which certificate and let them choose. A pinned certificate is only ever replaced by a
// deliberate choice of the user, never on its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "talvera/pin_file.hpp"
#include "talvera/result.hpp"

namespace talvera {

// The host and port of a server address: "wss://pbx.example:8089/ws" -> {"pbx.example", 8089}.
// Scheme ws, wss, http, https, ldap or ldaps (any letter case; the directory's), default ports 80,
// 443, 389 and 636, host lower-cased, IPv6 brackets removed. Nothing for anything else.
struct HostPort {
    std::string host;
    std::uint16_t port;
    friend bool operator==(const HostPort&, const HostPort&) = default;
};
std::optional<HostPort> parseServerAddress(std::string_view url);

// An untrusted certificate the policy refused at a server: its SHA-256 fingerprint (lower-case
// hex) and, when another one is pinned there, that one's.
struct CertificateRefusal {
    std::string fingerprint;
    std::optional<std::string> pinned;
    friend bool operator==(const CertificateRefusal&, const CertificateRefusal&) = default;
};

// A pin file that could not be read at start: what was wrong, where it was kept, and how many of
// its pins were recovered.
struct PinFileTrouble {
    std::filesystem::path file;
    std::string fault;             // "is not valid JSON", "is a directory", ...
    std::filesystem::path keptAs;  // empty when it could not be moved aside
    std::size_t recovered = 0;
    std::string followUp;  // a failure while moving it or writing the recovered pins

    // The line for the log, and the sentence the user is told once.
    std::string logLine() const;
    std::string userNotice() const;
};

// Main thread only.
class CertificatePolicy {
  public:
    // pinFile: JSON file in the profile folder (config::kCertificatePinsFile) holding the pins,
    // {"host:port": "fingerprint"}; read now, rewritten on every change. A missing file means no
    // pins. A file that cannot be read (damaged, too large, not a file) is kept aside and the pins
    // it still yields are written anew in its place: trouble() then tells what happened.
    explicit CertificatePolicy(std::filesystem::path pinFile);

    const std::optional<PinFileTrouble>& trouble() const { return trouble_; }

    // Asked for every certificate error of the page: may this untrusted certificate be accepted?
    // host as in the URL (case-insensitive, without IPv6 brackets); port as in the URL or, when
    // the URL has none, the scheme's default; sha256 is the SHA-256 of the certificate's DER
    // encoding in hex (any case, ':' separators allowed). Yes only when it is the one pinned
    // there; otherwise it is refused and the refusal kept for refusalAt().
    bool allowUntrusted(std::string_view host, std::uint16_t port, std::string_view sha256);

    // Whether the web engine may still let a certificate through at this server that is no
    // longer the one pinned there: it keeps every certificate it accepted until the process ends,
    // so once a pin is replaced, each connection to that server must be checked again.
    bool needsRecheck(const HostPort& server) const;

    // The fingerprint the user trusted at the server, for clients that check the certificate
    // themselves (the directory's); nothing when none is pinned there.
    std::optional<std::string> pinnedAt(const HostPort& server) const;

    // The last untrusted certificate refused at the server since it was last asked for, handed
    // over once: the page asks after each failed connection, so an old refusal never comes back.
    std::optional<CertificateRefusal> takeRefusal(const HostPort& server);

    // The user's choice: pin this certificate at the server, in place of any pinned before. Only
    // a certificate that takeRefusal() has handed over for that server can be trusted.
    Status trust(const HostPort& server, std::string_view sha256);

  private:
    Status savePins() const;

    std::filesystem::path pinFile_;
    Pins pins_;
    std::optional<PinFileTrouble> trouble_;
    std::map<std::string, std::string> refused_;  // refused, not yet handed over
    std::map<std::string, std::string> offered_;  // handed over by takeRefusal(), may be trusted
    std::map<std::string, std::set<std::string>> accepted_;  // allowed this run, per server
};

}  // namespace talvera
