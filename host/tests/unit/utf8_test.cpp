#include <gtest/gtest.h>

#include "talvera/update_fetcher.hpp"

namespace talvera {
namespace {

#define FFFD "\xEF\xBF\xBD"

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubsequenceOnce) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"plain {\"v\":1}", "plain {\"v\":1}"},
        {"caf\xC3\xA9 \xE0\xA6\x95 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE0\xA6\x95 \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" FFFD "b"},
        {"\x80\x80", FFFD FFFD},                    // lone continuation bytes
        {"\xC0\x80", FFFD FFFD},                    // overlong two-byte NUL
        {"\xE0\x80\x80", FFFD FFFD FFFD},           // overlong three-byte form
        {"\xED\xA0\x80", FFFD FFFD FFFD},           // UTF-16 surrogate
        {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},  // above U+10FFFF
        {"\xE2\x82"
         "c",
         FFFD "c"},              // truncated sequence: one replacement
        {"\xF0\x9F\x98", FFFD},  // truncated at the end
        {"\xF0\x9F\x98"
         "\xF0\x9F\x98\x80",
         FFFD "\xF0\x9F\x98\x80"},
        {"\xC3", FFFD},
        {"\xF5\x80", FFFD FFFD},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(toUtf8Lossy(bytes), text) << ::testing::PrintToString(bytes);
    }
}

}  // namespace
}  // namespace talvera
