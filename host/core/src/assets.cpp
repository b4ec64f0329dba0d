/*
 * Serves UI files to page requests from a table of brotli-compressed entries. serve turns the
 * request into a table path, looks it up through find with several fallbacks, unpacks the hit with
 * brotliDecompress and lets contentTypeFor pick the type from the unpacked bytes and the stored
 * path. The index is filled once in the constructor and only read afterwards; each request
 * decompresses its file anew.
 */
#include "talvera/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace talvera {
namespace {

constexpr std::string_view kEntryPath = "/index.html";

// Content types by extension, covering every kind of file the UI build emits.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypesByExtension = {{
    {".html", "text/html"},        {".htm", "text/html"},
    {".css", "text/css"},          {".js", "text/javascript"},
    {".mjs", "text/javascript"},   {".svg", "image/svg+xml"},
    {".png", "image/png"},         {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
    {".webp", "image/webp"},       {".ico", "image/x-icon"},
    {".mp3", "audio/mpeg"},        {".wav", "audio/wav"},
    {".json", "application/json"}, {".map", "application/json"},
    {".txt", "text/plain"},        {".webmanifest", "application/manifest+json"},
    {".wasm", "application/wasm"}, {".woff2", "font/woff2"},
    {".woff", "font/woff"},        {".ttf", "font/ttf"},
}};

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
constexpr std::string_view kId3Tag = "ID3";

std::string lowerExtension(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder, so "/v1.2/readme" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    std::string extension(path.substr(dot));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension;
}

std::string_view withoutQueryAndFragment(std::string_view path) {
    return path.substr(0, path.find_first_of("?#"));
}

}  // namespace

AssetTable::AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {
    byPath_.reserve(entries.size());
    // The index points into the caller's array, so that array must outlive the table. When two
    // entries share a path, emplace keeps the first.
    for (const AssetEntry& entry : entries_) byPath_.emplace(entry.path, &entry);
}

const AssetEntry* AssetTable::find(std::string_view path) const {
    const auto it = byPath_.find(path);
    return it == byPath_.end() ? nullptr : it->second;
}

std::optional<Asset> AssetTable::serve(std::string_view requestPath) const {
    std::string_view path = withoutQueryAndFragment(requestPath);
    if (path.starts_with('/')) path.remove_prefix(1);
    std::string base = "/";
    base.append(path.empty() ? std::string_view("index.html") : path);

    // "/settings?tab=1" tries "/settings", "/settings.html" and "/settings/index.html", then the
    // entry page, so an unknown path yields that page rather than nothing.
    const AssetEntry* hit = find(base);
    if (!hit) hit = find(base + ".html");
    if (!hit) hit = find(base + "/index.html");
    if (!hit) hit = find(kEntryPath);
    if (!hit) return std::nullopt;

    auto bytes = brotliDecompress(hit->brotli, hit->size);
    if (!bytes) return std::nullopt;
    // The type follows the file found, not the path asked for: a fallback to the entry page goes
    // out as text/html.
    std::string contentType(contentTypeFor(hit->path, *bytes));
    return Asset{std::move(*bytes), std::move(contentType)};
}

std::string_view contentTypeFor(std::string_view path, std::string_view bytes) {
    // Leading bytes win over the extension, so a PNG stored as "logo.jpg" is still served as
    // image/png.
    if (bytes.starts_with(kPngSignature)) return "image/png";
    if (bytes.starts_with(kId3Tag)) return "audio/mpeg";
    const std::string extension = lowerExtension(path);
    for (const auto& [known, type] : kTypesByExtension) {
        if (extension == known) return type;
    }
    return "application/octet-stream";
}

std::optional<std::string> brotliDecompress(std::string_view stream, std::size_t expectedSize) {
    std::string out(expectedSize, '\0');
    // Goes in as the buffer's capacity and comes back as the bytes written; a stream that unpacks
    // to more or fewer than expectedSize gives nothing.
    std::size_t outSize = out.size();
    const auto result =
        BrotliDecoderDecompress(stream.size(), reinterpret_cast<const uint8_t*>(stream.data()),
                                &outSize, reinterpret_cast<uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || outSize != expectedSize) return std::nullopt;
    return out;
}

}  // namespace talvera
