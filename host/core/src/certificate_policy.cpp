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

std::optional<HostPort> parseServerAddress(std::string_view url) {
    const auto separator = url.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    const std::string scheme = lower(url.substr(0, separator));
    const bool secure = scheme == "wss" || scheme == "https";
    if (!secure && scheme != "ws" && scheme != "http") return std::nullopt;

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

    std::uint16_t number = secure ? 443 : 80;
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
        if (!fingerprint.is_string()) continue;
        if (auto normalized = normalizedFingerprint(fingerprint.get<std::string>())) {
            pins_[server] = std::move(*normalized);
        }
    }
}

bool CertificatePolicy::allowUntrusted(std::string_view host, std::uint16_t port,
                                       std::string_view sha256) {
    const auto fingerprint = normalizedFingerprint(sha256);
    if (!fingerprint || host.empty()) return false;
    const std::string key = pinKey({lower(host), port});
    const auto pin = pins_.find(key);
    if (pin != pins_.end() && pin->second == *fingerprint) return true;
    refused_[key] = *fingerprint;
    return false;
}

std::optional<CertificateRefusal> CertificatePolicy::takeRefusal(const HostPort& server) {
    const std::string key = pinKey(server);
    const auto refused = refused_.find(key);
    if (refused == refused_.end()) return std::nullopt;
    CertificateRefusal refusal{refused->second, std::nullopt};
    if (const auto pin = pins_.find(key); pin != pins_.end()) refusal.pinned = pin->second;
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
    offered_.erase(offered);
    pins_[key] = *fingerprint;
    return savePins();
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
