#include "talvera/notifier.hpp"

#include <gtest/gtest.h>

namespace talvera {
namespace {

TEST(NotificationBody, PlainTextIsEscapedSoNoMarkupIsInterpreted) {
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

}  // namespace
}  // namespace talvera
