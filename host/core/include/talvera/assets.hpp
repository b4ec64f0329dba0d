// The UI's files compiled into the host, and the rules by which they are served to the web view.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace talvera {

// One file of the UI build output. Tables of entries are generated at build time by pack_assets
// (see host/tools) and live in static storage for the life of the process.
struct AssetEntry {
    std::string_view path;    // with a leading "/", e.g. "/assets/index-B41TyJ-5.js"
    std::string_view brotli;  // the file as one Brotli stream (RFC 7932)
    std::size_t size;         // length of the decompressed file
};

// A served file.
struct Asset {
    std::string bytes;        // decompressed content
    std::string contentType;  // e.g. "text/html", "image/png"
};

// Serves the page's origin from a table of entries. Stateless after construction; serve() may be
// called from any thread.
class AssetTable {
  public:
    // The entries must outlive the table.
    explicit AssetTable(std::span<const AssetEntry> entries);

    // Answers a request of the page's origin:
    //  - any query string ("?...") or fragment ("#...") is dropped, then one leading "/" removed;
    //    an empty path becomes "index.html";
    //  - lookup of "/" + path, then of "/" + path + ".html", "/" + path + "/index.html", and last
    //    "/index.html", so every unknown path yields the entry page;
    //  - the hit is decompressed on every request (nothing is cached);
    //  - the content type comes from the leading bytes (PNG, MP3 with an ID3 tag), else from the
    //    extension (see contentTypeFor).
    // The path is expected percent-decoded (as QUrl::path() gives it).
    // Gives nothing when not even "/index.html" is in the table or the stream is corrupt.
    std::optional<Asset> serve(std::string_view requestPath) const;

    // The entry stored under exactly this path ("/..."), or nullptr.
    const AssetEntry* find(std::string_view path) const;

    std::span<const AssetEntry> entries() const { return entries_; }

  private:
    std::span<const AssetEntry> entries_;
    std::unordered_map<std::string_view, const AssetEntry*> byPath_;
};

// Content type of a file: by its leading bytes first ("image/png" for the PNG signature,
// "audio/mpeg" for an ID3 tag), then by the extension of its path, case-insensitively (".svg"
// "image/svg+xml", ".html" "text/html", ".css" "text/css", ".js"/".mjs" "text/javascript",
// ".json", ".woff2", ".woff", ".ttf", ".webp", ".ico", ...), else "application/octet-stream".
std::string_view contentTypeFor(std::string_view path, std::string_view bytes);

// Decompresses one Brotli stream that must expand to exactly expectedSize bytes.
std::optional<std::string> brotliDecompress(std::string_view stream, std::size_t expectedSize);

}  // namespace talvera
