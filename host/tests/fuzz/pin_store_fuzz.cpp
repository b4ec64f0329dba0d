// Any bytes as the certificate pin file of the profile.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "check.hpp"
#include "talvera/certificate_policy.hpp"
#include "temp_dir.hpp"

namespace {

using Json = nlohmann::json;
using talvera::CertificatePolicy;
using talvera::CertificateRefusal;
using talvera::HostPort;

const HostPort kPbx{"pbx.example", 8089};
const std::string kPin = "pbx.example:8089";
const std::string kFirst(64, 'a');
const std::string kSecond(64, 'b');

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A stored fingerprint as the policy reads it: 64 hex digits, ':' separators dropped, lower case.
std::optional<std::string> readable(const std::string& text) {
    std::string hex;
    for (unsigned char c : text) {
        if (c == ':') continue;
        if (!std::isxdigit(c)) return std::nullopt;
        hex += static_cast<char>(std::tolower(c));
    }
    if (hex.size() != 64) return std::nullopt;
    return hex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const talvera::testing::TempDir profile;
    const std::filesystem::path pins = profile.path() / "pins.json";
    const std::string stored(reinterpret_cast<const char*>(data), size);
    std::ofstream(pins, std::ios::binary | std::ios::trunc) << stored;

    // The pins the file holds: the readable fingerprints among the text members of one JSON
    // object; anything else holds none.
    Json expected = Json::object();
    if (const Json file = Json::parse(stored, nullptr, false); file.is_object()) {
        for (const auto& [server, fingerprint] : file.items()) {
            if (!fingerprint.is_string()) continue;
            if (auto hex = readable(fingerprint.get<std::string>())) expected[server] = *hex;
        }
    }
    const std::optional<std::string> pin =
        expected.contains(kPin) ? std::optional(expected[kPin].get<std::string>()) : std::nullopt;

    CertificatePolicy policy(pins);
    // A stored pin decides, at its own server only; nothing else is ever accepted.
    FUZZ_CHECK(!policy.allowUntrusted("other.example", 8089, kFirst) ||
               expected.value("other.example:8089", "") == kFirst);
    FUZZ_CHECK(policy.allowUntrusted("PBX.example", 8089, kFirst) == (pin == kFirst));
    if (pin == kSecond) return 0;
    FUZZ_CHECK(!policy.allowUntrusted("pbx.example", 8089, kSecond));
    FUZZ_CHECK(policy.takeRefusal(kPbx) == (CertificateRefusal{kSecond, pin}));

    // The user trusts it: the file is written anew with every pin it held and the new one, which
    // a restart keeps.
    FUZZ_CHECK(policy.trust(kPbx, kSecond).ok());
    expected[kPin] = kSecond;
    FUZZ_CHECK(Json::parse(fileText(pins), nullptr, false) == expected);
    CertificatePolicy restarted(pins);
    FUZZ_CHECK(restarted.allowUntrusted("pbx.example", 8089, kSecond));
    FUZZ_CHECK(!restarted.allowUntrusted("pbx.example", 8089, kFirst));
    return 0;
}
