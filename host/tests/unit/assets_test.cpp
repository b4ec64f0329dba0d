/*
 * Checks how requested paths become packed files, by comparing what AssetTable returns with the
 * original files in a folder on disk. The compiled-in table and the folder named by
 * TALVERA_TEST_SITE_DIR have to hold the same files, since expected bytes are read from the folder
 * at run time. A fixture holds the table and turns a refused lookup into a test failure, and a
 * parameterized suite sends its list of requests through that fixture. The last tests build small
 * tables by hand, one without an entry page and one with data that does not decompress.
 */
#include "talvera/assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace talvera {
// The table pack_assets made from fixtures/site at build time.
std::span<const AssetEntry> testSiteAssets();

namespace {

const std::filesystem::path kSiteDir = TALVERA_TEST_SITE_DIR;

// Binary mode keeps the bytes as stored, so images and fonts compare exactly. A file that cannot
// be opened gives an empty text, not an error.
std::string fileText(const std::filesystem::path& relative) {
    std::ifstream in(kSiteDir / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class AssetServing : public ::testing::Test {
  protected:
    AssetTable table{testSiteAssets()};

    Asset served(std::string_view path) {
        // A miss is recorded without ending the test, so an empty Asset is returned and the
        // caller's comparisons can go on.
        auto asset = table.serve(path);
        EXPECT_TRUE(asset) << path;
        return asset.value_or(Asset{});
    }
};

TEST_F(AssetServing, TableHoldsExactlyTheFilesOfTheFolder) {
    std::size_t files = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(kSiteDir)) {
        if (!item.is_regular_file()) continue;
        ++files;
        // Keys in the table are site paths with a leading slash: docs/index.html in the folder is
        // looked up as /docs/index.html.
        const std::string path = "/" + item.path().lexically_relative(kSiteDir).generic_string();
        const AssetEntry* entry = table.find(path);
        ASSERT_NE(entry, nullptr) << path;
        // Brotli can add a few bytes to data it cannot shrink, so the stored form may be up to 7
        // bytes longer than the file.
        EXPECT_LT(entry->brotli.size(), entry->size + 8) << "stored compressed: " << path;
        // item.path() already starts with kSiteDir. The join in fileText still works because an
        // absolute right-hand path replaces the left one, so this relies on TALVERA_TEST_SITE_DIR
        // being absolute.
        EXPECT_EQ(brotliDecompress(entry->brotli, entry->size), fileText(item.path())) << path;
    }
    // Each file was found above, so equal counts rule out entries that have no file.
    EXPECT_EQ(table.entries().size(), files);
}

struct ServeCase {
    const char* request;
    const char* file;  // what must be served
    const char* contentType;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ServeCase; without it a failing case would be printed as raw bytes.
void PrintTo(const ServeCase& c, std::ostream* out) { *out << "request \"" << c.request << '"'; }

class ServeRules : public AssetServing, public ::testing::WithParamInterface<ServeCase> {};

TEST_P(ServeRules, ServeTheRightFileWithItsType) {
    const ServeCase& c = GetParam();
    const Asset asset = served(c.request);
    EXPECT_EQ(asset.bytes, fileText(c.file));
    EXPECT_EQ(asset.contentType, c.contentType);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ServeRules,
    ::testing::Values(
        ServeCase{"", "index.html", "text/html"}, ServeCase{"/", "index.html", "text/html"},
        ServeCase{"/index.html", "index.html", "text/html"},
        ServeCase{"index.html", "index.html", "text/html"},
        // The fallbacks: path + ".html", path + "/index.html", then the entry page.
        ServeCase{"/about", "about.html", "text/html"},
        ServeCase{"/docs", "docs/index.html", "text/html"},
        ServeCase{"/docs/", "index.html", "text/html"},  // "docs/" + ".html" and "/index.html" miss
        ServeCase{"/settings", "index.html", "text/html"},
        ServeCase{"/contacts/42/edit", "index.html", "text/html"},
        ServeCase{"/assets/missing.js", "index.html", "text/html"},
        // Only one leading "/" is removed.
        ServeCase{"//about.html", "index.html", "text/html"},
        // Query strings and fragments do not take part in the lookup.
        ServeCase{"/about.html?v=3", "about.html", "text/html"},
        ServeCase{"/?page=dialer#top", "index.html", "text/html"},
        // Content types by extension.
        ServeCase{"/assets/app-Ab12Cd.js", "assets/app-Ab12Cd.js", "text/javascript"},
        ServeCase{"/assets/app-Ef34Gh.css", "assets/app-Ef34Gh.css", "text/css"},
        ServeCase{"/icons.svg", "icons.svg", "image/svg+xml"},
        ServeCase{"/assets/inter-latin.woff2", "assets/inter-latin.woff2", "font/woff2"},
        ServeCase{"/notes.xyz", "notes.xyz", "application/octet-stream"},
        // Content types by leading bytes, whatever the extension says.
        ServeCase{"/favicon.png", "favicon.png", "image/png"},
        ServeCase{"/assets/picture.bin", "assets/picture.bin", "image/png"},
        ServeCase{"/ringtone.mp3", "ringtone.mp3", "audio/mpeg"},
        ServeCase{"/assets/tagged.dat", "assets/tagged.dat", "audio/mpeg"}));

TEST(ContentType, LeadingBytesWinOverTheExtensionAndTheExtensionIgnoresCase) {
    EXPECT_EQ(contentTypeFor("/a.svg", "\x89PNG\r\n\x1a\n...."), "image/png");
    EXPECT_EQ(contentTypeFor("/a.html", "ID3\x04"), "audio/mpeg");
    EXPECT_EQ(contentTypeFor("/A.HTML", "<p>"), "text/html");
    EXPECT_EQ(contentTypeFor("/x.Js", ""), "text/javascript");
    // The dot belongs to the folder name, so the file has no extension to go by.
    EXPECT_EQ(contentTypeFor("/v1.2/file", "data"), "application/octet-stream");
    // Four of the eight bytes of the PNG signature are not enough for a match.
    EXPECT_EQ(contentTypeFor("/truncated.bin", "\x89PNG"), "application/octet-stream");
}

TEST(AssetTableWithoutEntryPage, ServesKnownPathsOnly) {
    std::vector<AssetEntry> entries;
    for (const AssetEntry& entry : testSiteAssets()) {
        if (entry.path != "/index.html") entries.push_back(entry);
    }
    const AssetTable table(entries);
    EXPECT_TRUE(table.serve("/about"));
    EXPECT_FALSE(table.serve("/"));
    // An unknown path falls back to the entry page, and with that page left out of the table
    // nothing remains to serve.
    EXPECT_FALSE(table.serve("/settings"));
}

TEST(AssetTableCorruptEntry, IsNotServed) {
    // The size, 17, equals the length of the stored text, so it does not give the bad data away;
    // the failed decompression itself has to end in no asset.
    const AssetEntry entries[] = {{"/index.html", "not brotli at all", 17}};
    EXPECT_FALSE(AssetTable(entries).serve("/"));
}

}  // namespace
}  // namespace talvera
