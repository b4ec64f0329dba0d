// One password in the desktop's protected secret store, under its own entry of
// config::kSecretSchema: the SIP password (kSecretEntry), the directory's bind password
// (kDirectorySecretEntry).
#pragma once

#include <string>

#include "talvera/result.hpp"

namespace talvera {

class SecretStore {
  public:
    virtual ~SecretStore() = default;
    // Stores the password, replacing the one stored before; an empty one removes the entry. When
    // no secret service is reachable it fails with a clear description and writes nothing
    // anywhere in the clear.
    virtual Status save(const std::string& password) = 0;
    // The stored password; an empty text when none is stored.
    virtual Result<std::string> read() = 0;
    // Both are called on background threads (Executor::runInBackground), one call at a time per
    // command but possibly overlapping between commands: implementations must be thread-safe.
};

}  // namespace talvera
