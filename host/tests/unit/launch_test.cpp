#include "talvera/launch.hpp"

#include <gtest/gtest.h>

namespace talvera {
namespace {

TEST(DialLinkTarget, TakesWhomToCallFromTheThreeSchemes) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"tel:2002", "2002"},
        {"tel:+1 555 0100", "+1 555 0100"},
        {"tel:+1%20555%200100", "+1 555 0100"},
        {"TEL:+1-555-0100;phone-context=example.org", "+1-555-0100"},
        {"sip:2002@example.org", "2002"},
        {"sip:2002@example.org;transport=ws?subject=hi", "2002"},
        {"SIP:alice@example.org", "alice"},
        {"callto:2002", "2002"},
        {"callto://+15550100", "+15550100"},
        {"tel:%2", "%2"},
        {"tel:", std::nullopt},
        {"sip:@example.org", std::nullopt},
        {"sips:2002@example.org", std::nullopt},
        {"https://example.org/tel:2002", std::nullopt},
        {"mailto:a@example.org", std::nullopt},
        {"2002", std::nullopt},
        {":2002", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [link, target] : cases) EXPECT_EQ(dialLinkTarget(link), target) << link;
}

TEST(LaunchArguments, HiddenOptionLinksAndEverythingElseIgnored) {
    const LaunchRequest request = parseLaunchArguments(
        {"tel:2002", "--hidden", "--verbose", "https://example.org", "sip:3003@pbx", "file.txt"});
    EXPECT_TRUE(request.hidden);
    EXPECT_EQ(request.links, (std::vector<std::string>{"tel:2002", "sip:3003@pbx"}));
    EXPECT_EQ(request.ignored,
              (std::vector<std::string>{"--verbose", "https://example.org", "file.txt"}));
    EXPECT_FALSE(parseLaunchArguments({}).hidden);
}

TEST(LaunchMessage, RoundTripsAnyArgumentsAndRefusesOtherTexts) {
    const std::vector<std::string> arguments = {"tel:+1 555 0100", "--hidden", "\"quoted\" \\",
                                                "\xc3\xa4", ""};
    EXPECT_EQ(decodeLaunchMessage(encodeLaunchMessage(arguments)), arguments);
    EXPECT_EQ(decodeLaunchMessage(encodeLaunchMessage({})), std::vector<std::string>{});
    for (const char* text :
         {"", "[]", "{}", "{\"args\":\"tel:1\"}", "{\"args\":[1]}", "{\"args\":["}) {
        EXPECT_EQ(decodeLaunchMessage(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace talvera
