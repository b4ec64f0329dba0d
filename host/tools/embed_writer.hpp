// Helpers of the build-time generators: reading inputs and writing C++ string literals.
#pragma once

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talvera::tools {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Any bytes as a sequence of adjacent string literals, every byte hex-escaped. Each escape is
// followed by a backslash or a quote, so no escape can swallow the next character.
inline void writeStringLiteral(std::ostream& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    constexpr std::size_t kPerLine = 32;
    if (bytes.empty()) out << "    \"\"";
    for (std::size_t i = 0; i < bytes.size(); i += kPerLine) {
        out << "    \"";
        for (std::size_t j = i; j < std::min(bytes.size(), i + kPerLine); ++j) {
            const auto byte = static_cast<unsigned char>(bytes[j]);
            out << "\\x" << kHex[byte >> 4] << kHex[byte & 0xf];
        }
        out << "\"" << (i + kPerLine < bytes.size() ? "\n" : "");
    }
}

// A short text (a path) as one string literal.
inline std::string quoted(std::string_view text) {
    std::ostringstream out;
    writeStringLiteral(out, text);
    std::string literal = out.str();
    return literal.substr(literal.find('"'));
}

}  // namespace talvera::tools
