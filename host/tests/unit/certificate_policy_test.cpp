#include "talvera/certificate_policy.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_dir.hpp"

namespace talvera {
namespace {

const std::string kFirst(64, 'a');
const std::string kSecond(64, 'b');

TEST(WebSocketAddress, GivesHostAndPort) {
    const std::vector<std::pair<const char*, HostPort>> valid = {
        {"wss://pbx.example:8089/ws", {"pbx.example", 8089}},
        {"WSS://PBX.Example/ws", {"pbx.example", 443}},
        {"ws://10.0.0.5", {"10.0.0.5", 80}},
        {"wss://192.168.1.10:7443?transport=ws", {"192.168.1.10", 7443}},
        {"wss://[fd00::1]:8089/ws", {"fd00::1", 8089}},
        {"wss://[FD00::1]", {"fd00::1", 443}},
    };
    for (const auto& [url, expected] : valid) {
        EXPECT_EQ(parseWebSocketAddress(url), expected) << url;
    }
    for (const char* url : {"", "pbx.example:8089", "https://pbx.example/", "wss://", "wss://:8089",
                            "wss://pbx:0", "wss://pbx:65536", "wss://pbx:80a", "wss://user@pbx",
                            "wss://[fd00::1", "wss://[fd00::1]x"}) {
        EXPECT_FALSE(parseWebSocketAddress(url)) << url;
    }
}

class CertificatePolicyTest : public ::testing::Test {
  protected:
    testing::TempDir profile;
    std::filesystem::path pins = profile.path() / "pins.json";
};

TEST_F(CertificatePolicyTest, NothingIsAcceptedBeforeThePbxIsKnown) {
    CertificatePolicy policy(pins);
    EXPECT_FALSE(policy.allowUntrusted("pbx.example", 8089, kFirst));
    EXPECT_FALSE(std::filesystem::exists(pins));
}

TEST_F(CertificatePolicyTest, OnlyThePbxHostAndPortPinnedToTheFirstCertificate) {
    CertificatePolicy policy(pins);
    ASSERT_TRUE(policy.setPbxServer("wss://pbx.example:8089/ws", false).ok());

    EXPECT_FALSE(policy.allowUntrusted("pbx.example", 443, kFirst));
    EXPECT_FALSE(policy.allowUntrusted("provisioning.example", 8089, kFirst));
    EXPECT_FALSE(policy.allowUntrusted("pbx.example", 8089, "not a fingerprint"));

    EXPECT_TRUE(policy.allowUntrusted("pbx.example", 8089, kFirst));
    EXPECT_TRUE(policy.allowUntrusted("PBX.example", 8089, "AA:" + std::string(62, 'A')));
    EXPECT_FALSE(policy.allowUntrusted("pbx.example", 8089, kSecond));
}

TEST_F(CertificatePolicyTest, PinsSurviveARestartAndANewAccountClearsThem) {
    {
        CertificatePolicy policy(pins);
        ASSERT_TRUE(policy.setPbxServer("wss://pbx.example:8089/ws", false).ok());
        ASSERT_TRUE(policy.allowUntrusted("pbx.example", 8089, kFirst));
    }
    CertificatePolicy restarted(pins);
    ASSERT_TRUE(restarted.setPbxServer("wss://pbx.example:8089/ws", false).ok());
    EXPECT_FALSE(restarted.allowUntrusted("pbx.example", 8089, kSecond));
    EXPECT_TRUE(restarted.allowUntrusted("pbx.example", 8089, kFirst));

    ASSERT_TRUE(restarted.setPbxServer("wss://pbx.example:8089/ws", true).ok());
    EXPECT_TRUE(restarted.allowUntrusted("pbx.example", 8089, kSecond));
    CertificatePolicy again(pins);
    ASSERT_TRUE(again.setPbxServer("wss://pbx.example:8089/ws", false).ok());
    EXPECT_FALSE(again.allowUntrusted("pbx.example", 8089, kFirst));
}

TEST_F(CertificatePolicyTest, AnotherPbxEndsTheTrustOfTheFormer) {
    CertificatePolicy policy(pins);
    ASSERT_TRUE(policy.setPbxServer("wss://old.example/ws", false).ok());
    ASSERT_TRUE(policy.allowUntrusted("old.example", 443, kFirst));
    ASSERT_TRUE(policy.setPbxServer("wss://new.example/ws", false).ok());
    EXPECT_FALSE(policy.allowUntrusted("old.example", 443, kFirst));
    EXPECT_TRUE(policy.allowUntrusted("new.example", 443, kSecond));
}

TEST_F(CertificatePolicyTest, AnUnreadablePinFileMeansNoPins) {
    std::ofstream(pins) << "{ not json";
    CertificatePolicy policy(pins);
    ASSERT_TRUE(policy.setPbxServer("wss://pbx.example/ws", false).ok());
    EXPECT_TRUE(policy.allowUntrusted("pbx.example", 443, kFirst));

    CertificatePolicy restarted(pins);  // the file was written anew with the pin
    ASSERT_TRUE(restarted.setPbxServer("wss://pbx.example/ws", false).ok());
    EXPECT_FALSE(restarted.allowUntrusted("pbx.example", 443, kSecond));
}

TEST_F(CertificatePolicyTest, RefusesAddressesThatAreNotWebSockets) {
    CertificatePolicy policy(pins);
    const Status status = policy.setPbxServer("https://pbx.example/", false);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "not a WebSocket address: https://pbx.example/");
    EXPECT_FALSE(policy.pbx());
}

}  // namespace
}  // namespace talvera
