// Runs testbed/update-server/server.mjs on loopback for the length of a test suite.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "temp_dir.hpp"

namespace talvera::testing {

class UpdateServer {
  public:
    // Starts the server with its certificates in a private folder; manifest (optional) is served
    // at /update.json. Throws when the server does not come up.
    explicit UpdateServer(const std::filesystem::path& manifest = {});
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    // https://127.0.0.1:PORT with a certificate of the test CA.
    const std::string& base() const { return base_; }
    // https://127.0.0.1:PORT with a self-signed certificate.
    const std::string& untrustedBase() const { return untrustedBase_; }
    // PEM of the test CA.
    const std::string& caPem() const { return caPem_; }

  private:
    void stop();

    TempDir dir_;
    pid_t pid_ = -1;
    int stdinPipe_ = -1;
    std::string base_;
    std::string untrustedBase_;
    std::string caPem_;
};

}  // namespace talvera::testing
