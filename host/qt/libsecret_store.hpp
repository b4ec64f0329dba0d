// The SIP password in the desktop's Secret Service (GNOME Keyring, KWallet, ...) via libsecret.
// Without a reachable Secret Service saving fails; nothing is ever written anywhere else.
#pragma once

#include <mutex>

#include "talvera/secret_store.hpp"

namespace talvera::qt {

class LibsecretStore final : public SecretStore {
  public:
    Status save(const std::string& password) override;
    Result<std::string> read() override;

  private:
    std::mutex mutex_;  // one Secret Service call at a time
};

}  // namespace talvera::qt
