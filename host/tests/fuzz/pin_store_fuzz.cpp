// Any bytes as the certificate pin file of the profile.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "check.hpp"
#include "talvera/certificate_policy.hpp"
#include "temp_dir.hpp"

namespace {

using Json = nlohmann::json;
using talvera::CertificatePolicy;

const std::string kPbx = "wss://pbx.example:8089/ws";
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

    // The pins the file holds: the text members of one JSON object; anything else holds none.
    Json expected = Json::object();
    if (const Json file = Json::parse(stored, nullptr, false); file.is_object()) {
        for (const auto& [server, fingerprint] : file.items()) {
            if (fingerprint.is_string()) expected[server] = fingerprint;
        }
    }
    const bool pinned = expected.contains(kPin);

    CertificatePolicy policy(pins);
    FUZZ_CHECK(policy.setPbxServer(kPbx, false).ok());
    FUZZ_CHECK(!policy.allowUntrusted("other.example", 8089, kFirst));
    // A stored pin decides; without one the first certificate is pinned and no other accepted.
    FUZZ_CHECK(policy.allowUntrusted("PBX.example", 8089, kFirst) ==
               (!pinned || expected[kPin] == kFirst));
    FUZZ_CHECK(policy.allowUntrusted("pbx.example", 8089, kSecond) ==
               (pinned && expected[kPin] == kSecond));
    if (pinned) return 0;

    // The file was written anew: every pin it held, and the new one, which a restart keeps.
    expected[kPin] = kFirst;
    FUZZ_CHECK(Json::parse(fileText(pins), nullptr, false) == expected);
    CertificatePolicy restarted(pins);
    FUZZ_CHECK(restarted.setPbxServer(kPbx, false).ok());
    FUZZ_CHECK(restarted.allowUntrusted("pbx.example", 8089, kFirst));
    FUZZ_CHECK(!restarted.allowUntrusted("pbx.example", 8089, kSecond));
    return 0;
}
