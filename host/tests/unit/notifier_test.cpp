/*
 * Checks the text of call notifications: the caller's name and number are joined into plain text,
 * which is then escaped for a body that accepts markup.
 */
#include "talvera/notifier.hpp"

#include <gtest/gtest.h>

namespace talvera {
namespace {

TEST(NotificationBody, PlainTextIsEscapedSoNoMarkupIsInterpreted) {
    // Ampersands are escaped even where the text already looks like an entity, so &amp; becomes
    // &amp;amp; and is displayed as written. Double quotes stay as they are.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Ana Lima", "Ana Lima"},
        {"+1 555 0100", "+1 555 0100"},
        {"<b>boss</b>", "&lt;b&gt;boss&lt;/b&gt;"},
        {"<a href=\"https://evil.example\">x</a>",
         "&lt;a href=\"https://evil.example\"&gt;x&lt;/a&gt;"},
        {"<img src=\"/etc/passwd\"/>", "&lt;img src=\"/etc/passwd\"/&gt;"},
        {"Tom & Jerry &amp;", "Tom &amp; Jerry &amp;amp;"},
        {"Zoë ☎", "Zoë ☎"},
        {"", ""},
    };
    for (const auto& [text, markup] : cases) EXPECT_EQ(notificationBodyMarkup(text), markup);
}

TEST(NotificationBody, CallerShowsNameAndNumberWithoutRepeats) {
    // Name and number go on separate lines. An empty part adds no blank line, and a name equal to
    // the number is shown once.
    EXPECT_EQ(callerText({"Ana Lima", "2002"}), "Ana Lima\n2002");
    EXPECT_EQ(callerText({"2002", "2002"}), "2002");
    EXPECT_EQ(callerText({"", "2002"}), "2002");
    EXPECT_EQ(callerText({"Ana Lima", ""}), "Ana Lima");
    // Escaped on the way out like every body.
    EXPECT_EQ(notificationBodyMarkup(callerText({"<b>Boss</b> & co", "+1 <555>"})),
              "&lt;b&gt;Boss&lt;/b&gt; &amp; co\n+1 &lt;555&gt;");
}

}  // namespace
}  // namespace talvera
