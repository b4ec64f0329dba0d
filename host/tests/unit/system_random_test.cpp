/*
 * Draws several bridge keys from the system's random source and checks their form and that none
 * repeats.
 */
#include "system_random.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "talvera/bridge.hpp"

namespace talvera::qt {
namespace {

TEST(SystemRandom, KeysAreFreshRandomHex) {
    SystemRandom random;
    std::set<std::string> keys;
    for (int i = 0; i < 8; ++i) {
        const auto key = generateBridgeKey(random);
        ASSERT_TRUE(key.ok()) << key.error();
        // Two hex digits stand for each byte, so 64 characters carry 32 bytes.
        EXPECT_EQ(key.value().size(), 64u);
        EXPECT_EQ(key.value().find_first_not_of("0123456789abcdef"), std::string::npos);
        keys.insert(key.value());
    }
    // The set drops duplicates, so a repeated key would lower the count.
    EXPECT_EQ(keys.size(), 8u);
}

}  // namespace
}  // namespace talvera::qt
