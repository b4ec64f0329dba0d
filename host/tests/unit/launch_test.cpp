/*
 * Checks how command line arguments and calling links become a request to the phone, and how they
 * are packed into a message for another process. Parsing sorts arguments into links, desktop
 * actions, the hidden option and ignored leftovers. A separate check refuses a whole command line
 * with a readable error where parsing would only ignore the bad part. The same check bounds each
 * link and the encoded message.
 */
#include "talvera/launch.hpp"

#include <gtest/gtest.h>

namespace talvera {
namespace {

TEST(DialLinkTarget, TakesWhomToCallFromTheThreeSchemes) {
    // The scheme matches in any case, and parameters after a semicolon or the host after the at
    // sign are cut off. Percent escapes are decoded, but an incomplete one such as %2 stays as
    // typed. Nothing is returned when no target remains or the scheme is another one, sips
    // included.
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
    // Links and ignored arguments each keep the order in which they were given.
    EXPECT_EQ(request.links, (std::vector<std::string>{"tel:2002", "sip:3003@pbx"}));
    EXPECT_EQ(request.ignored,
              (std::vector<std::string>{"--verbose", "https://example.org", "file.txt"}));
    EXPECT_FALSE(parseLaunchArguments({}).hidden);
}

TEST(LaunchArguments, DesktopActionsInOrderWithTheirState) {
    const LaunchRequest request = parseLaunchArguments(
        {"--answer", "--dnd", "toggle", "--toggle-mute", "--hangup", "--dnd", "off", "--hidden"});
    // The word after --dnd is taken as its state, and the other actions carry an empty one.
    // Repeated actions are kept, since toggling and then switching off is not the same as either
    // alone.
    EXPECT_EQ(request.actions, (std::vector<DesktopAction>{{"answer", ""},
                                                           {"dnd", "toggle"},
                                                           {"toggleMute", ""},
                                                           {"hangup", ""},
                                                           {"dnd", "off"}}));
    EXPECT_TRUE(request.hidden);
    EXPECT_TRUE(request.ignored.empty());
    // A state is only the argument right after --dnd; a lone one is no action.
    const LaunchRequest stray = parseLaunchArguments({"on", "--ANSWER", "--dnd", "maybe"});
    EXPECT_TRUE(stray.actions.empty());
    EXPECT_EQ(stray.ignored, (std::vector<std::string>{"on", "--ANSWER", "--dnd", "maybe"}));
}

TEST(LaunchArguments, DndWithoutAStateIsRefused) {
    // A valid action earlier on the line does not help: --answer followed by a bad --dnd is
    // refused as a whole. States are lowercase only, so ON does not pass.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--dnd"}, {"--dnd", "yes"}, {"--dnd", "--answer"}, {"--answer", "--dnd", "ON"}}) {
        const Status checked = checkLaunchArguments(arguments);
        ASSERT_FALSE(checked.ok()) << arguments.back();
        EXPECT_EQ(checked.error(),
                  "--dnd takes on, off or toggle (talvera-phone --dnd toggle); nothing was done.");
    }
    for (const char* state : {"on", "off", "toggle"}) {
        EXPECT_TRUE(checkLaunchArguments({"--dnd", state}).ok()) << state;
    }
}

TEST(LaunchMessage, RoundTripsAnyArgumentsAndRefusesOtherTexts) {
    // Covers what a text format could damage: quotes, a backslash, a non-ASCII character and an
    // empty argument.
    const std::vector<std::string> arguments = {"tel:+1 555 0100", "--hidden", "\"quoted\" \\",
                                                "\xc3\xa4", ""};
    EXPECT_EQ(decodeLaunchMessage(encodeLaunchMessage(arguments)), arguments);
    // An empty list is a valid message and must differ from the nullopt of an unreadable one.
    EXPECT_EQ(decodeLaunchMessage(encodeLaunchMessage({})), std::vector<std::string>{});
    // Besides broken JSON, well-formed JSON of the wrong shape is refused: no args, args that is
    // not a list, or a list item that is not a string.
    for (const char* text :
         {"", "[]", "{}", "{\"args\":\"tel:1\"}", "{\"args\":[1]}", "{\"args\":["}) {
        EXPECT_EQ(decodeLaunchMessage(text), std::nullopt) << text;
    }
}

TEST(LaunchArguments, AreBoundedBeforeTheyAreSent) {
    // The four bytes of "tel:" count towards the limit, so this link is exactly as long as
    // allowed.
    const std::string longest = "tel:" + std::string(kMaxLinkBytes - 4, '5');
    EXPECT_TRUE(checkLaunchArguments({}).ok());
    EXPECT_TRUE(checkLaunchArguments({"--hidden", longest, "sip:2002@pbx.example"}).ok());

    // The scheme adds 4 bytes to the 70000 digits, which gives the 70004 in the message. Only the
    // start of the link is quoted.
    const Status overlong = checkLaunchArguments({"--hidden", "tel:" + std::string(70000, '1')});
    ASSERT_FALSE(overlong.ok());
    EXPECT_EQ(overlong.error(),
              "the link \"tel:111111111111111111111111111111111111...\" is 70004 bytes long, more "
              "than the 2048 a calling link may have; nothing was started. Dial the number on the "
              "Keypad instead.");
    // The start of the link is shown escaped: no control character reaches the terminal.
    const Status hostile = checkLaunchArguments({"sip:\x1b]0;x\a" + std::string(3000, 'a')});
    ASSERT_FALSE(hostile.ok());
    EXPECT_NE(hostile.error().find("sip:\\u001b]0;x\\u0007"), std::string::npos) << hostile.error();

    // Many links each within the bound, or another long argument: the whole message is bounded.
    const std::vector<std::string> many(40, longest);
    const Status tooMany = checkLaunchArguments(many);
    ASSERT_FALSE(tooMany.ok());
    EXPECT_NE(tooMany.error().find("more than the 61440 the phone takes"), std::string::npos);
    // The argument alone fills the limit, so the text that encoding puts around it takes the
    // message over.
    EXPECT_FALSE(checkLaunchArguments({std::string(kMaxLaunchMessageBytes, 'x')}).ok());
    // Twenty-five links make 51200 bytes, which leaves room for the encoding around them.
    const std::vector<std::string> fitting(25, longest);
    EXPECT_TRUE(checkLaunchArguments(fitting).ok());
    EXPECT_LE(encodeLaunchMessage(fitting).size(), kMaxLaunchMessageBytes);
}

}  // namespace
}  // namespace talvera
