// The file of pinned PBX certificates in the profile, {"host:port": "fingerprint"}: read without
// ever failing the start, and kept aside when it cannot be read, with every pin it still yields.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "talvera/result.hpp"

namespace talvera {

// "host:port" -> lower-case hex SHA-256 fingerprint.
using Pins = std::map<std::string, std::string>;

// Real files hold a few pins of about a hundred bytes; a larger file is not one this phone wrote.
inline constexpr std::uintmax_t kMaxPinFileBytes = 1024 * 1024;

// "AB:cd:..." -> "abcd..." (64 hex digits); nothing for anything else.
std::optional<std::string> normalizedFingerprint(std::string_view text);

struct PinFileReading {
    Pins pins;
    // Why the file could not be read as a whole ("is not valid JSON", "is a directory", ...);
    // nothing when it could, or when there is no file. pins then holds what could be recovered.
    std::optional<std::string> fault;
};

// Reads the file; never throws. A missing file holds no pins and no fault.
PinFileReading readPinFile(const std::filesystem::path& file);

// The pins that a damaged text still yields: every "host:port": "fingerprint" pair of JSON
// strings in it with a valid server and fingerprint, the later of two for one server.
Pins recoverPins(std::string_view text);

// Moves the file aside, to the first free of <file>.backup, <file>.backup-2, ... (never over an
// earlier one), and gives the new path.
Result<std::filesystem::path> keepAside(const std::filesystem::path& file);

// Writes the pins whole, through a temporary file.
Status writePinFile(const std::filesystem::path& file, const Pins& pins);

}  // namespace talvera
