#include "talvera/certificate_policy.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_dir.hpp"

namespace talvera {
namespace {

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
    };
    for (const auto& [url, expected] : valid) {
        EXPECT_EQ(parseServerAddress(url), expected) << url;
    }
    for (const char* url : {"", "pbx.example:8089", "ftp://pbx.example/", "wss://", "wss://:8089",
                            "wss://pbx:0", "wss://pbx:65536", "wss://pbx:80a", "wss://user@pbx",
                            "wss://[fd00::1", "wss://[fd00::1]x", "httpss://pbx.example/"}) {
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
        ASSERT_FALSE(policy.allowUntrusted(server.host, server.port, fingerprint));
        ASSERT_TRUE(policy.takeRefusal(server));
        ASSERT_TRUE(policy.trust(server, fingerprint).ok());
    }
};

TEST_F(CertificatePolicyTest, AFirstCertificateIsRefusedUntilTheUserTrustsIt) {
    CertificatePolicy policy(pins);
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

TEST_F(CertificatePolicyTest, AnUnreadablePinFileMeansNoPins) {
    std::ofstream(pins) << "{ not json";
    CertificatePolicy policy(pins);
    EXPECT_FALSE(policy.allowUntrusted(pbx.host, pbx.port, kFirst));
    chooseToTrust(policy, pbx, kFirst);
    CertificatePolicy restarted(pins);  // the file was written anew with the pin
    EXPECT_TRUE(restarted.allowUntrusted(pbx.host, pbx.port, kFirst));
}

}  // namespace
}  // namespace talvera
