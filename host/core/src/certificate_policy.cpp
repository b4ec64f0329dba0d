/*
 * Accepts an untrusted certificate only when its fingerprint is pinned for that host and port.
 * Another readable fingerprint is remembered as refused; takeRefusal hands it out and marks it as
 * offered, and trust pins just that offered fingerprint and writes the pin file. The maps share
 * one key form, so hosts must be in lower case before they reach them. A pin file with a fault is
 * put aside at construction and described in a PinFileTrouble.
 */
#include "talvera/certificate_policy.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

namespace talvera {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values other than EOF, so the character is taken as
    // unsigned.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Does not change case: parseServerAddress and allowUntrusted lower the host beforehand.
std::string pinKey(const HostPort& server) {
    return server.host + ":" + std::to_string(server.port);
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number from 1 to 65535: 443x stops early and 70000 is out of range.
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<HostPort> parseServerAddress(std::string_view url) {
    const auto separator = url.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    const std::string scheme = lower(url.substr(0, separator));
    std::uint16_t number = 0;
    if (scheme == "ws" || scheme == "http") {
        number = 80;
    } else if (scheme == "wss" || scheme == "https") {
        number = 443;
    } else if (scheme == "ldap") {
        number = 389;
    } else if (scheme == "ldaps") {
        number = 636;
    } else {
        return std::nullopt;
    }

    std::string_view authority = url.substr(separator + 3);
    // The path is cut off first, so an @ inside it does not count as user information.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    std::string_view host = authority;
    std::string_view port;
    // An IPv6 host contains colons and is read by its brackets: [::1]:5061 gives host ::1 and port
    // 5061.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (!after.starts_with(':')) return std::nullopt;
            port = after.substr(1);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) return std::nullopt;

    // No port, or a bare colon after the host, leaves the default of the scheme.
    if (!port.empty()) {
        const auto parsed = parsePort(port);
        if (!parsed) return std::nullopt;
        number = *parsed;
    }
    return HostPort{lower(host), number};
}

CertificatePolicy::CertificatePolicy(std::filesystem::path pinFile) : pinFile_(std::move(pinFile)) {
    PinFileReading reading = readPinFile(pinFile_);
    pins_ = std::move(reading.pins);
    if (!reading.fault) return;
    PinFileTrouble trouble{pinFile_, std::move(*reading.fault), {}, pins_.size(), {}};
    // Kept for the user to look at; the pins it still held are written anew in its place.
    if (Result<std::filesystem::path> kept = keepAside(pinFile_); kept) {
        trouble.keptAs = std::move(kept).value();
        // Written only after keeping the old file aside has worked; otherwise nothing is written
        // here and the recovered pins are held in memory.
        if (Status saved = savePins(); !saved) trouble.followUp = saved.error();
    } else {
        trouble.followUp = kept.error();
    }
    trouble_ = std::move(trouble);
}

bool CertificatePolicy::allowUntrusted(std::string_view host, std::uint16_t port,
                                       std::string_view sha256) {
    const auto fingerprint = normalizedFingerprint(sha256);
    // A fingerprint that cannot be read leaves no refusal behind, so there is nothing to offer.
    if (!fingerprint || host.empty()) return false;
    const std::string key = pinKey({lower(host), port});
    const auto pin = pins_.find(key);
    if (pin != pins_.end() && pin->second == *fingerprint) {
        // Remembered for needsRecheck, also after the pin has changed.
        accepted_[key].insert(*fingerprint);
        return true;
    }
    // Only the latest refusal for a server is held.
    refused_[key] = *fingerprint;
    return false;
}

// True once a fingerprint accepted earlier is no longer the pin: after accepting A, a trust of B
// makes A stale.
bool CertificatePolicy::needsRecheck(const HostPort& server) const {
    const std::string key = pinKey(server);
    const auto accepted = accepted_.find(key);
    if (accepted == accepted_.end()) return false;
    const auto pin = pins_.find(key);
    for (const std::string& fingerprint : accepted->second) {
        if (pin == pins_.end() || pin->second != fingerprint) return true;
    }
    return false;
}

std::optional<std::string> CertificatePolicy::pinnedAt(const HostPort& server) const {
    const auto pin = pins_.find(pinKey(server));
    if (pin == pins_.end()) return std::nullopt;
    return pin->second;
}

std::optional<CertificateRefusal> CertificatePolicy::takeRefusal(const HostPort& server) {
    const std::string key = pinKey(server);
    const auto refused = refused_.find(key);
    if (refused == refused_.end()) return std::nullopt;
    CertificateRefusal refusal{refused->second, std::nullopt};
    if (const auto pin = pins_.find(key); pin != pins_.end()) refusal.pinned = pin->second;
    // Copied before the erase below, which ends the iterator. From here on trust accepts this
    // fingerprint, and a second takeRefusal finds nothing until the next refusal.
    offered_[key] = refused->second;
    refused_.erase(refused);
    return refusal;
}

Status CertificatePolicy::trust(const HostPort& server, std::string_view sha256) {
    const std::string key = pinKey(server);
    const auto fingerprint = normalizedFingerprint(sha256);
    const auto offered = offered_.find(key);
    if (!fingerprint || offered == offered_.end() || offered->second != *fingerprint) {
        return Status::failure("no such certificate was refused at " + key);
    }
    // The offer is spent and the pin holds in memory even if writing the file fails; the caller
    // then gets that error.
    offered_.erase(offered);
    pins_[key] = *fingerprint;
    return savePins();
}

Status CertificatePolicy::savePins() const { return writePinFile(pinFile_, pins_); }

std::string PinFileTrouble::logLine() const {
    std::string line = "the certificate pin file " + file.string() + " " + fault + "; ";
    line += keptAs.empty() ? "it stays where it is" : "it was kept as " + keptAs.string();
    line += ", " + std::to_string(recovered) + (recovered == 1 ? " pin" : " pins") + " recovered";
    if (!followUp.empty()) line += " (" + followUp + ")";
    return line;
}

std::string PinFileTrouble::userNotice() const {
    // Falls back to the original name when the file could not be put aside.
    const std::string name = (keptAs.empty() ? file : keptAs).filename().string();
    if (recovered == 0) {
        return "Earlier certificate choices could not be read (kept as " + name +
               "). The phone asks again before it trusts any server.";
    }
    return "Some earlier certificate choices could not be read (kept as " + name +
           "). The phone asks again before it trusts any other server.";
}

}  // namespace talvera
