// Any bytes through the lossy UTF-8 decoder of the update fetcher, against a decoder written
// another way: by code point values rather than by byte ranges.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "talvera/update_fetcher.hpp"

namespace {

// How many bytes a sequence with this lead byte has; 0 for a byte that cannot lead.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >> 5 == 0x6) return 2;
    if (lead >> 4 == 0xE) return 3;
    if (lead >> 3 == 0x1E) return 4;
    return 0;
}

// One whole sequence: decoded, then refused when overlong, a surrogate or past U+10FFFF.
bool validSequence(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    const std::size_t length = sequenceLength(lead);
    if (length == 0 || bytes.size() != length) return false;
    std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(bytes[k]);
        if (byte >> 6 != 0x2) return false;
        point = point << 6 | (byte & 0x3F);
    }
    constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    return point >= kSmallest[length] && (point < 0xD800 || point > 0xDFFF) && point <= 0x10FFFF;
}

// Whether more bytes can make these a valid sequence. The completions' code points form one range
// and the invalid ones lie at its ends, so the smallest and the largest completion decide.
bool validStart(std::string_view bytes) {
    const std::size_t length = sequenceLength(static_cast<unsigned char>(bytes[0]));
    if (length == 0 || bytes.size() > length) return false;
    for (const char fill : {'\x80', '\xBF'}) {
        std::string completed(bytes);
        completed.resize(length, fill);
        if (validSequence(completed)) return true;
    }
    return false;
}

// Valid sequences copied; each maximal start of one that is cut short (at least one byte) gives
// one U+FFFD.
std::string lossy(std::string_view bytes) {
    std::string text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(bytes[i]));
        if (length && validSequence(bytes.substr(i, length))) {
            text.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        std::size_t taken = 1;
        while (i + taken < bytes.size() && validStart(bytes.substr(i, taken + 1))) ++taken;
        text.append("\xEF\xBF\xBD");
        i += taken;
    }
    return text;
}

bool validUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(text[i]));
        if (!length || !validSequence(text.substr(i, length))) return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = talvera::toUtf8Lossy(bytes);
    FUZZ_CHECK(validUtf8(text));
    FUZZ_CHECK(text == lossy(bytes));
    return 0;
}
