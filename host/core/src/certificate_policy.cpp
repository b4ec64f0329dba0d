#include "talvera/certificate_policy.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

namespace talvera {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string pinKey(const HostPort& server) {
    return server.host + ":" + std::to_string(server.port);
}

// "AB:cd:..." -> "abcd..."; nothing when anything but hex digits and ':' is present.
std::optional<std::string> normalizedFingerprint(std::string_view text) {
    std::string hex;
    for (unsigned char c : text) {
        if (c == ':') continue;
        if (!std::isxdigit(c)) return std::nullopt;
        hex += static_cast<char>(std::tolower(c));
    }
    if (hex.size() != 64) return std::nullopt;
    return hex;
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<HostPort> parseWebSocketAddress(std::string_view url) {
    const auto separator = url.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    const std::string scheme = lower(url.substr(0, separator));
    if (scheme != "ws" && scheme != "wss") return std::nullopt;

    std::string_view authority = url.substr(separator + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    std::string_view host = authority;
    std::string_view port;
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

    std::uint16_t number = scheme == "wss" ? 443 : 80;
    if (!port.empty()) {
        const auto parsed = parsePort(port);
        if (!parsed) return std::nullopt;
        number = *parsed;
    }
    return HostPort{lower(host), number};
}

CertificatePolicy::CertificatePolicy(std::filesystem::path pinFile) : pinFile_(std::move(pinFile)) {
    std::ifstream in(pinFile_);
    if (!in) return;
    const nlohmann::json stored = nlohmann::json::parse(in, nullptr, false);
    if (!stored.is_object()) return;
    for (const auto& [server, fingerprint] : stored.items()) {
        if (fingerprint.is_string()) pins_[server] = fingerprint.get<std::string>();
    }
}

Status CertificatePolicy::setPbxServer(std::string_view websocketUrl, bool newAccount) {
    auto server = parseWebSocketAddress(websocketUrl);
    if (!server) return Status::failure("not a WebSocket address: " + std::string(websocketUrl));
    pbx_ = std::move(server);
    if (newAccount && pins_.erase(pinKey(*pbx_)) > 0) return savePins();
    return Status::success();
}

bool CertificatePolicy::allowUntrusted(std::string_view host, std::uint16_t port,
                                       std::string_view sha256) {
    const HostPort server{lower(host), port};
    const auto fingerprint = normalizedFingerprint(sha256);
    if (!pbx_ || server != *pbx_ || !fingerprint) return false;

    const std::string key = pinKey(server);
    const auto pin = pins_.find(key);
    if (pin != pins_.end()) return pin->second == *fingerprint;

    // Pinned for this run even when the profile cannot be written.
    pins_[key] = *fingerprint;
    (void)savePins();
    return true;
}

Status CertificatePolicy::savePins() const {
    const nlohmann::json stored(pins_);
    const std::filesystem::path partial = pinFile_.string() + ".partial";
    std::error_code error;
    std::filesystem::create_directories(pinFile_.parent_path(), error);
    {
        std::ofstream out(partial, std::ios::trunc);
        out << stored.dump(2) << "\n";
        if (!out) return Status::failure("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, pinFile_, error);
    if (error) return Status::failure("cannot write " + pinFile_.string() + ": " + error.message());
    return Status::success();
}

}  // namespace talvera
