// Any bytes as the certificate pin file of the profile: what it holds decides, a damaged one is
// kept aside unchanged with only valid pins recovered from it, and nothing ever throws.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "check.hpp"
#include "talvera/certificate_policy.hpp"
#include "talvera/pin_file.hpp"
#include "temp_dir.hpp"

namespace {

using Json = nlohmann::json;
using talvera::CertificatePolicy;
using talvera::CertificateRefusal;
using talvera::HostPort;
using talvera::normalizedFingerprint;

const HostPort kPbx{"pbx.example", 8089};
const std::string kPin = "pbx.example:8089";
const std::string kFirst(64, 'a');
const std::string kSecond(64, 'b');

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const talvera::testing::TempDir profile;
    const std::filesystem::path pins = profile.path() / "pins.json";
    const std::string stored(reinterpret_cast<const char*>(data), size);
    std::ofstream(pins, std::ios::binary | std::ios::trunc) << stored;

    // The pins a readable file holds: the readable fingerprints among the text members of one
    // JSON object. Any other file is kept aside as it was, and whatever it still yields is only
    // ever a valid pin.
    const Json file = Json::parse(stored, nullptr, false);
    Json expected = Json::object();
    if (file.is_object()) {
        for (const auto& [server, fingerprint] : file.items()) {
            if (!fingerprint.is_string()) continue;
            if (auto hex = normalizedFingerprint(fingerprint.get<std::string>()))
                expected[server] = *hex;
        }
    }

    CertificatePolicy policy(pins);
    FUZZ_CHECK(policy.trouble().has_value() == !file.is_object());
    if (const auto& trouble = policy.trouble()) {
        FUZZ_CHECK(trouble->followUp.empty() && fileText(trouble->keptAs) == stored);
        std::filesystem::remove(trouble->keptAs);
        if (std::filesystem::exists(pins)) expected = Json::parse(fileText(pins));
        FUZZ_CHECK(expected.size() == trouble->recovered);
        for (const auto& [server, fingerprint] : expected.items()) {
            FUZZ_CHECK(talvera::parseServerAddress("wss://" + server).has_value());
            FUZZ_CHECK(normalizedFingerprint(fingerprint.get<std::string>()) == fingerprint);
        }
    }
    const std::optional<std::string> pin =
        expected.contains(kPin) ? std::optional(expected[kPin].get<std::string>()) : std::nullopt;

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
    FUZZ_CHECK(!restarted.trouble());
    FUZZ_CHECK(restarted.allowUntrusted("pbx.example", 8089, kSecond));
    FUZZ_CHECK(!restarted.allowUntrusted("pbx.example", 8089, kFirst));
    return 0;
}
