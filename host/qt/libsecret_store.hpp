// One password in the desktop's Secret Service (GNOME Keyring, KWallet, ...) via libsecret, under
// its own entry of the phone's schema. Without a reachable Secret Service saving fails; nothing is
// ever written anywhere else.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "talvera/config.hpp"
#include "talvera/secret_store.hpp"

namespace talvera::qt {

class LibsecretStore final : public SecretStore {
  public:
    // The SIP password's entry, or another one (the directory's) with its label in the keyring.
    LibsecretStore(std::string_view entry = config::kSecretEntry,
                   std::string_view label = config::kSecretLabel)
        : entry_(entry), label_(label) {}

    Status save(const std::string& password) override;
    Result<std::string> read() override;

  private:
    const std::string entry_;
    const std::string label_;
    std::mutex mutex_;  // one Secret Service call at a time
};

}  // namespace talvera::qt
