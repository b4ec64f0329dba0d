// Any request path against the asset table of the unit tests' fixture site.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "check.hpp"
#include "talvera/assets.hpp"

namespace talvera {
// The table pack_assets made from tests/unit/fixtures/site at build time.
std::span<const AssetEntry> testSiteAssets();
}  // namespace talvera

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talvera;
    static const AssetTable table(testSiteAssets());
    static const std::map<std::string_view, std::string> files = [] {
        std::map<std::string_view, std::string> contents;
        for (const AssetEntry& entry : table.entries()) {
            contents[entry.path] = brotliDecompress(entry.brotli, entry.size).value();
        }
        return contents;
    }();
    const std::string_view path(reinterpret_cast<const char*>(data), size);

    // Always something, since the table has an entry page: one of its files, with a type.
    const auto asset = table.serve(path);
    FUZZ_CHECK(asset && !asset->contentType.empty());
    bool fromTable = false;
    for (const auto& [name, content] : files) {
        fromTable = fromTable || (content == asset->bytes &&
                                  contentTypeFor(name, content) == asset->contentType);
    }
    FUZZ_CHECK(fromTable);

    // What is looked up: the path before any query or fragment, less one leading "/".
    std::string_view lookup = path.substr(0, path.find_first_of("?#"));
    if (lookup.starts_with('/')) lookup.remove_prefix(1);
    const std::string name = "/" + std::string(lookup.empty() ? "index.html" : lookup);
    // A file named exactly is served; a path no file answers to gets the entry page.
    const auto exact = files.find(name);
    if (exact != files.end()) FUZZ_CHECK(asset->bytes == exact->second);
    const bool anyCandidate = exact != files.end() || files.contains(name + ".html") ||
                              files.contains(name + "/index.html");
    if (!anyCandidate) FUZZ_CHECK(asset->bytes == files.at("/index.html"));
    // The query and fragment take no part.
    const auto bare = table.serve("/" + std::string(lookup) + "?fuzz#fuzz");
    FUZZ_CHECK(bare && bare->bytes == asset->bytes && bare->contentType == asset->contentType);
    return 0;
}
