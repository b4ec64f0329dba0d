/*
 * Loads, salvages and saves a JSON object that maps server keys to certificate fingerprints.
 * readPinFile checks type and size before parsing, and returns a fault together with the pins that
 * recoverPins still finds in broken text. Both reading paths send fingerprints through
 * normalizedFingerprint, so the pins they return hold 64 lower-case hex digits. writePinFile
 * replaces the file by way of a partial one beside it, and keepAside moves a file to an unused
 * backup name.
 */
#include "talvera/pin_file.hpp"

#include <cctype>
#include <exception>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "talvera/certificate_policy.hpp"

namespace talvera {
namespace {

constexpr int kMaxBackups = 100;

Pins pinsOfObject(const nlohmann::json& stored) {
    Pins pins;
    for (const auto& [server, fingerprint] : stored.items()) {
        // An entry that is not a string, or not a fingerprint, is left out without a fault; the
        // other entries still count.
        if (!fingerprint.is_string()) continue;
        if (auto normalized = normalizedFingerprint(fingerprint.get<std::string>())) {
            pins[server] = std::move(*normalized);
        }
    }
    return pins;
}

// A "host:port" key as the policy writes it: the host lower-case, the port without extras.
bool isServerKey(std::string_view key) {
    // The key is parsed and put together again, and it passes only if the result is the same text,
    // so a spelling that parsing changes is refused.
    const auto server = parseServerAddress("wss://" + std::string(key));
    return server && server->host + ":" + std::to_string(server->port) == key &&
           server->host.find_first_of("[]") == std::string::npos;
}

// The JSON string that starts at text[at] (a '"'), decoded; `end` is set past its closing quote.
std::optional<std::string> stringAt(std::string_view text, std::size_t at, std::size_t& end) {
    std::size_t i = at + 1;
    while (i < text.size() && text[i] != '"') {
        // JSON allows no raw control characters in a string. Stopping here also keeps an unclosed
        // quote from swallowing the lines that follow it.
        if (static_cast<unsigned char>(text[i]) < 0x20) return std::nullopt;
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string. After a trailing backslash i can pass the size, hence the >= below.
        i += text[i] == '\\' ? 2 : 1;
    }
    if (i >= text.size()) return std::nullopt;
    end = i + 1;
    // The parser does the unescaping. With exceptions turned off a bad escape gives a discarded
    // value, which fails the string test.
    const auto decoded = nlohmann::json::parse(text.substr(at, end - at), nullptr, false);
    if (!decoded.is_string()) return std::nullopt;
    return decoded.get<std::string>();
}

std::size_t skipSpace(std::string_view text, std::size_t i) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

Result<std::string> readWhole(const std::filesystem::path& file) {
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return Result<std::string>::failure("cannot be opened");
        std::string text{std::istreambuf_iterator<char>(in), {}};
        if (in.bad()) return Result<std::string>::failure("cannot be read");
        return Result<std::string>::success(std::move(text));
    } catch (const std::exception& e) {
        return Result<std::string>::failure(std::string("cannot be read: ") + e.what());
    }
}

PinFileReading faulty(std::string fault, Pins recovered = {}) {
    return {std::move(recovered), std::move(fault)};
}

}  // namespace

std::optional<std::string> normalizedFingerprint(std::string_view text) {
    std::string hex;
    for (unsigned char c : text) {
        // Colons are skipped wherever they stand, so "AB:CD" and "abcd" both add "abcd"; the 64
        // digits required below are 32 bytes.
        if (c == ':') continue;
        if (!std::isxdigit(c)) return std::nullopt;
        hex += static_cast<char>(std::tolower(c));
    }
    if (hex.size() != 64) return std::nullopt;
    return hex;
}

PinFileReading readPinFile(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    // Tested before the error code, which may be set for a missing path too: no file means no pins
    // and no fault.
    if (status.type() == std::filesystem::file_type::not_found) return {};
    if (error) return faulty("cannot be read: " + error.message());
    if (std::filesystem::is_directory(status)) return faulty("is a directory");
    if (!std::filesystem::is_regular_file(status)) return faulty("is not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) return faulty("cannot be read: " + error.message());
    // Checked before reading, so that an oversized file is not loaded into memory.
    if (size > kMaxPinFileBytes) {
        return faulty("is " + std::to_string(size) + " bytes long, more than the " +
                      std::to_string(kMaxPinFileBytes) + " a pin file may have");
    }
    const Result<std::string> text = readWhole(file);
    if (!text) return faulty(text.error());
    const auto stored = nlohmann::json::parse(text.value(), nullptr, false);
    if (stored.is_discarded()) return faulty("is not valid JSON", recoverPins(text.value()));
    if (!stored.is_object()) return faulty("is not a JSON object", recoverPins(text.value()));
    return {pinsOfObject(stored), std::nullopt};
}

// Looks for a quoted string, a colon and another quoted string, and ignores the structure around
// them, so pairs before and after the damage can both be found. With no syntax to rely on, a pair
// counts only if its key and its fingerprint both pass their checks. A later pair with the same
// key replaces the earlier one.
Pins recoverPins(std::string_view text) {
    Pins pins;
    std::size_t i = text.find('"');
    while (i != std::string_view::npos) {
        std::size_t keyEnd = 0;
        const auto key = stringAt(text, i, keyEnd);
        if (!key) {
            // Moves on by one quote only, since the next quote may open a readable key.
            i = text.find('"', i + 1);
            continue;
        }
        std::size_t next = keyEnd;
        const std::size_t colon = skipSpace(text, keyEnd);
        if (colon < text.size() && text[colon] == ':') {
            const std::size_t value = skipSpace(text, colon + 1);
            std::size_t valueEnd = 0;
            if (value < text.size() && text[value] == '"') {
                if (const auto fingerprint = stringAt(text, value, valueEnd)) {
                    const auto normalized = normalizedFingerprint(*fingerprint);
                    if (normalized && isServerKey(*key)) pins[*key] = *normalized;
                    next = valueEnd;
                }
            }
        }
        // Only a decoded value moves next past itself. In {"pins": {"host:1": "..."}} the value of
        // "pins" is no string, so the search goes on right after "pins" and reaches "host:1".
        i = text.find('"', next);
    }
    return pins;
}

Result<std::filesystem::path> keepAside(const std::filesystem::path& file) {
    for (int n = 1; n <= kMaxBackups; ++n) {
        std::filesystem::path backup = file;
        // For "pins.json" this tries "pins.json.backup", then "pins.json.backup-2" and so on up to
        // "-100".
        backup += n == 1 ? ".backup" : ".backup-" + std::to_string(n);
        std::error_code error;
        // Looks at the link itself, so a dangling link also counts as taken. A name whose status
        // cannot be determined is skipped as well, because a rename could replace what is there.
        if (std::filesystem::symlink_status(backup, error).type() !=
            std::filesystem::file_type::not_found) {
            continue;
        }
        std::filesystem::rename(file, backup, error);
        if (error) {
            return Result<std::filesystem::path>::failure("cannot move " + file.string() +
                                                          " aside: " + error.message());
        }
        return Result<std::filesystem::path>::success(std::move(backup));
    }
    return Result<std::filesystem::path>::failure("cannot move " + file.string() +
                                                  " aside: every backup name is taken");
}

Status writePinFile(const std::filesystem::path& file, const Pins& pins) {
    // Beside the target, so the rename below stays in one directory and the old pins remain in
    // place until then.
    const std::filesystem::path partial = file.string() + ".partial";
    std::error_code error;
    // The error is not examined here: without the directory the stream cannot open, and the check
    // after writing reports that.
    std::filesystem::create_directories(file.parent_path(), error);
    {
        std::ofstream out(partial, std::ios::trunc);
        out << nlohmann::json(pins).dump(2) << "\n";
        if (!out) return Status::failure("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, file, error);
    if (error) return Status::failure("cannot write " + file.string() + ": " + error.message());
    return Status::success();
}

}  // namespace talvera
