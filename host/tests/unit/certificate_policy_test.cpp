/*
 * Checks how a server URL becomes a host and port, and how the phone comes to accept a certificate
 * it would otherwise refuse. The policy tests walk one path: allowUntrusted refuses and remembers
 * the fingerprint, takeRefusal hands it over, and trust then pins it for that host and port.
 * Several policies opened on the same path stand for restarts, since the pin file is the state
 * they share. The later tests damage that file and check what is kept aside and what recoverPins
 * still reads out of the text.
 */
#include "talvera/certificate_policy.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "temp_dir.hpp"

namespace talvera {
namespace {

// 64 hex digits in lower case without colons is the form in which the policy gives fingerprints
// back, so these can be compared directly.
const std::string kFirst(64, 'a');
const std::string kSecond(64, 'b');

TEST(ServerAddress, GivesHostAndPort) {
    const std::vector<std::pair<const char*, HostPort>> valid = {
        {"wss://pbx.example:8089/ws", {"pbx.example", 8089}},
        {"WSS://PBX.Example/ws", {"pbx.example", 443}},
        {"ws://10.0.0.5", {"10.0.0.5", 80}},
        {"wss://192.168.1.10:7443?transport=ws", {"192.168.1.10", 7443}},
        {"wss://[fd00::1]:8089/ws", {"fd00::1", 8089}},
        {"wss://[FD00::1]", {"fd00::1", 443}},
        {"https://prov.example/api", {"prov.example", 443}},
        {"HTTP://prov.example:8090/api/", {"prov.example", 8090}},
        {"ldaps://Directory.example", {"directory.example", 636}},
        {"ldap://directory.example", {"directory.example", 389}},
        {"LDAP://127.0.0.1:10389/", {"127.0.0.1", 10389}},
    };
    for (const auto& [url, expected] : valid) {
        EXPECT_EQ(parseServerAddress(url), expected) << url;
    }
    // A port has to be a plain number from 1 to 65535, which rules out 0, 65536 and 80a. A missing
    // or unknown scheme, an empty host, a user name before the host, and a bracket left open or
    // followed by other text give no address at all.
    for (const char* url :
         {"", "pbx.example:8089", "ftp://pbx.example/", "wss://", "wss://:8089", "wss://pbx:0",
          "wss://pbx:65536", "wss://pbx:80a", "wss://user@pbx", "wss://[fd00::1",
          "wss://[fd00::1]x", "httpss://pbx.example/", "ldapi://%2fvar%2frun%2fslapd"}) {
        EXPECT_FALSE(parseServerAddress(url)) << url;
    }
}

class CertificatePolicyTest : public ::testing::Test {
  protected:
    testing::TempDir profile;
    std::filesystem::path pins = profile.path() / "pins.json";
    const HostPort pbx{"pbx.example", 8089};

    // The user trusts what was just refused at the PBX.
    static void chooseToTrust(CertificatePolicy& policy, const HostPort& server,
                              const std::string& fingerprint) {
        // The order matters: trust accepts just a fingerprint that takeRefusal has handed over,
        // and there is one to hand over after allowUntrusted said no. A failed ASSERT leaves this
        // helper but not the calling test, which then goes on without the pin.
        ASSERT_FALSE(policy.allowUntrusted(server.host, server.port, fingerprint));
        ASSERT_TRUE(policy.takeRefusal(server));
        ASSERT_TRUE(policy.trust(server, fingerprint).ok());
    }
};

TEST_F(CertificatePolicyTest, AFirstCertificateIsRefusedUntilTheUserTrustsIt) {
    CertificatePolicy policy(pins);
    // Host and fingerprint are brought to one form first: "AA:" and 62 more A's are 64 digits, so
    // the refusal is found under pbx.example and reads as kFirst.
    EXPECT_FALSE(policy.allowUntrusted("PBX.example", 8089, "AA:" + std::string(62, 'A')));
    EXPECT_FALSE(std::filesystem::exists(pins));
    EXPECT_EQ(policy.takeRefusal(pbx), (CertificateRefusal{kFirst, std::nullopt}));
    EXPECT_EQ(policy.takeRefusal(pbx), std::nullopt);  // handed over once

    ASSERT_TRUE(policy.trust(pbx, kFirst).ok());
    EXPECT_TRUE(policy.allowUntrusted("pbx.example", 8089, kFirst));
    // Only at that host and port.
    EXPECT_FALSE(policy.allowUntrusted("pbx.example", 443, kFirst));
    EXPECT_FALSE(policy.allowUntrusted("other.example", 8089, kFirst));
}

TEST_F(CertificatePolicyTest, OnlyTheCertificateHandedOverCanBeTrusted) {
    CertificatePolicy policy(pins);
    // Nothing refused yet, or refused but not yet shown to the user.
    EXPECT_FALSE(policy.trust(pbx, kFirst).ok());
    ASSERT_FALSE(policy.allowUntrusted(pbx.host, pbx.port, kFirst));
    EXPECT_FALSE(policy.trust(pbx, kFirst).ok());
    ASSERT_TRUE(policy.takeRefusal(pbx));
    // Another certificate, another server, or something that is no fingerprint.
    EXPECT_FALSE(policy.trust(pbx, kSecond).ok());
    EXPECT_FALSE(policy.trust({"other.example", 8089}, kFirst).ok());
    EXPECT_FALSE(policy.trust(pbx, "not a fingerprint").ok());
    EXPECT_FALSE(policy.allowUntrusted(pbx.host, pbx.port, "not a fingerprint"));
    EXPECT_FALSE(policy.allowUntrusted(pbx.host, pbx.port, kFirst));
}

TEST_F(CertificatePolicyTest, AChangedCertificateNamesThePinnedOneAndReplacesItOnlyWhenTrusted) {
    {
        // The inner block ends the first policy, so the next one can know the pin from the file
        // alone.
        CertificatePolicy policy(pins);
        chooseToTrust(policy, pbx, kFirst);
    }
    CertificatePolicy restarted(pins);
    EXPECT_TRUE(restarted.allowUntrusted(pbx.host, pbx.port, kFirst));
    EXPECT_FALSE(restarted.allowUntrusted(pbx.host, pbx.port, kSecond));
    EXPECT_EQ(restarted.takeRefusal(pbx), (CertificateRefusal{kSecond, kFirst}));
    // Refused by the user: the old pin stays, across restarts too.
    EXPECT_FALSE(restarted.allowUntrusted(pbx.host, pbx.port, kSecond));
    EXPECT_TRUE(CertificatePolicy(pins).allowUntrusted(pbx.host, pbx.port, kFirst));

    ASSERT_TRUE(restarted.takeRefusal(pbx));
    ASSERT_TRUE(restarted.trust(pbx, kSecond).ok());
    CertificatePolicy again(pins);
    EXPECT_TRUE(again.allowUntrusted(pbx.host, pbx.port, kSecond));
    EXPECT_FALSE(again.allowUntrusted(pbx.host, pbx.port, kFirst));
}

// A, then B trusted in its place: the engine still remembers A, so the server is checked again
// until the process ends; a restart starts clean.
TEST_F(CertificatePolicyTest, AReplacedPinMarksItsServerForCheckingAgain) {
    CertificatePolicy policy(pins);
    chooseToTrust(policy, pbx, kFirst);
    EXPECT_FALSE(policy.needsRecheck(pbx));  // trusted, never accepted yet
    ASSERT_TRUE(policy.allowUntrusted(pbx.host, pbx.port, kFirst));
    EXPECT_FALSE(policy.needsRecheck(pbx));  // the engine accepted only the pin

    // kSecond is refused first although the server has a pin, because the pin names another
    // fingerprint; trusting it then replaces a certificate that was already accepted in this
    // process.
    chooseToTrust(policy, pbx, kSecond);
    EXPECT_TRUE(policy.needsRecheck(pbx));
    EXPECT_FALSE(policy.needsRecheck({"other.example", 8089}));
    EXPECT_FALSE(policy.allowUntrusted(pbx.host, pbx.port, kFirst));
    EXPECT_EQ(policy.takeRefusal(pbx), (CertificateRefusal{kFirst, kSecond}));

    EXPECT_FALSE(CertificatePolicy(pins).needsRecheck(pbx));
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Whatever is wrong with the file, the phone starts: the file is kept aside as it was, the pins it
// still yields are written anew, and the trouble is told once.
TEST_F(CertificatePolicyTest, AFileThatCannotBeReadIsKeptAsideWithItsReadablePinsRecovered) {
    // Two whole pairs, then a value cut off at "tru", so two pins can be recovered. The second
    // pair has a space before its colon and upper-case digits, which recovery has to accept.
    const std::string damaged = "{\"pbx.example:8089\": \"" + kFirst +
                                "\",\n \"other.example:443\" : \"" + std::string(64, 'C') +
                                "\", \"broken.example:1\": tru";
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* fault;
        std::size_t recovered;
    };
    const std::vector<Case> cases = {
        {"damaged JSON", [&](auto& file) { std::ofstream(file) << damaged; }, "is not valid JSON",
         2},
        {"a JSON array",
         [&](auto& file) {
             // This is valid JSON of the wrong shape; the pairs are still found because recovery
             // looks at the text and not at the structure.
             std::ofstream(file) << "[{\"pbx.example:8089\": \"" << kFirst
                                 << "\", \"other.example:443\": \"" << std::string(64, 'C')
                                 << "\"}]";
         },
         "is not a JSON object", 2},
        {"a directory", [](auto& file) { std::filesystem::create_directories(file / "x"); },
         "is a directory", 0},
        {"too large",
         [&](auto& file) {
             // The padding alone fills the limit, so the text in front of it takes the file past
             // it. Its two readable pairs are not recovered, since a file over the limit yields no
             // pins.
             std::ofstream(file) << damaged << std::string(kMaxPinFileBytes, ' ') << "}";
         },
         "bytes long, more than the 1048576 a pin file may have", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir folder;
        const auto file = folder.path() / "pbx-certificates.json";
        c.make(file);
        const std::string before = std::filesystem::is_directory(file) ? "" : fileText(file);

        CertificatePolicy policy(file);
        ASSERT_TRUE(policy.trouble());
        const PinFileTrouble& trouble = *policy.trouble();
        EXPECT_NE(trouble.fault.find(c.fault), std::string::npos) << trouble.fault;
        EXPECT_EQ(trouble.recovered, c.recovered);
        EXPECT_EQ(trouble.keptAs, folder.path() / "pbx-certificates.json.backup");
        EXPECT_EQ(trouble.followUp, "");
        if (!before.empty()) EXPECT_EQ(fileText(trouble.keptAs), before);
        EXPECT_EQ(policy.allowUntrusted("pbx.example", 8089, kFirst), c.recovered == 2);
        EXPECT_NE(trouble.logLine().find("kept as " + trouble.keptAs.string()), std::string::npos);
        EXPECT_NE(trouble.userNotice().find("certificate choices could not be read"),
                  std::string::npos);

        // Recovered pins are in the new file; the user's next choice joins them.
        chooseToTrust(policy, {"third.example", 5061}, kSecond);
        CertificatePolicy restarted(file);
        EXPECT_FALSE(restarted.trouble());
        EXPECT_TRUE(restarted.allowUntrusted("third.example", 5061, kSecond));
        // The damaged text had this fingerprint in upper case; it was stored in the usual form and
        // matches here in lower case.
        EXPECT_EQ(restarted.allowUntrusted("other.example", 443, std::string(64, 'c')),
                  c.recovered == 2);
    }
}

TEST_F(CertificatePolicyTest, AnEarlierBackupIsNeverOverwritten) {
    std::ofstream(pins.string() + ".backup") << "the first damaged file";
    std::ofstream(pins) << "the second";
    // The plain backup name is taken, so the file moves to the next one, ending in -2.
    const CertificatePolicy policy(pins);
    ASSERT_TRUE(policy.trouble());
    EXPECT_EQ(policy.trouble()->keptAs.string(), pins.string() + ".backup-2");
    EXPECT_EQ(fileText(pins.string() + ".backup"), "the first damaged file");
    EXPECT_EQ(fileText(pins), "{}\n");  // nothing recovered: a file without pins
    EXPECT_FALSE(CertificatePolicy(profile.path() / "missing.json").trouble());
}

TEST(PinRecovery, TakesEveryValidPairOfStringsAndNothingElse) {
    const std::string a(64, 'a');
    const std::vector<std::pair<std::string, Pins>> cases = {
        {"{\"pbx.example:8089\":\"" + a + "\"", {{"pbx.example:8089", a}}},
        {"\"pbx.example:8089\" :\n \"" + std::string(32, 'A') + ":" + std::string(32, 'A') + "\"",
         {{"pbx.example:8089", a}}},
        {"\"pbx.example:8089\": \"" + a + "\", \"pbx.example:8089\": \"" + std::string(64, 'b') +
             "\"",
         {{"pbx.example:8089", std::string(64, 'b')}}},
        {"\"p\\u0062x.example:1\": \"" + a + "\"", {{"pbx.example:1", a}}},
        {"\"PBX.example:8089\": \"" + a + "\"", {}},            // not as the phone writes it
        {"\"pbx.example\": \"" + a + "\"", {}},                 // no port
        {"\"pbx.example:0\": \"" + a + "\"", {}},               // no such port
        {"\"pbx.example:8089\": \"" + a.substr(1) + "\"", {}},  // no fingerprint
        {"\"pbx.example:8089\": [\"" + a + "\"]", {}},
        {"\"pbx.example:8089\": \"" + a, {}},  // cut off
        {"\"a\": \"b\", \"pbx.example:8089\": \"" + a + "\"", {{"pbx.example:8089", a}}},
        {"", {}},
        {"\"\\", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(recoverPins(text), expected) << text;
}

}  // namespace
}  // namespace talvera
