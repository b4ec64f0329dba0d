#include "talvera/embedded_assets.hpp"

#include <gtest/gtest.h>

namespace talvera {
namespace {

// Every file the UI build produced is served whole and with a real content type, so the
// extension table keeps up with whatever the bundler emits.
TEST(EmbeddedAssets, EveryFileIsServedWithAKnownType) {
    const AssetTable table(embeddedAssets());
    ASSERT_NE(table.find("/index.html"), nullptr);
    for (const AssetEntry& entry : table.entries()) {
        const auto asset = table.serve(entry.path);
        ASSERT_TRUE(asset) << entry.path;
        EXPECT_EQ(asset->bytes.size(), entry.size) << entry.path;
        EXPECT_NE(asset->contentType, "application/octet-stream") << entry.path;
    }
    EXPECT_EQ(table.serve("/")->contentType, "text/html");
}

}  // namespace
}  // namespace talvera
