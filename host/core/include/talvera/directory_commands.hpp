// The company directory's host commands (the page's side is in host/BRIDGE.md):
//   search_directory {config, query, limit}  -> {status:"ok", people, truncated} | cancelled |
//   failed lookup_directory_caller {config, number} -> {status:"ok", person|null} | failed
//   test_directory {config}                  -> {status:"ok", detail} | failed
//   save_directory_password {password}       -> null (an empty password removes it)
// Every search runs in the background. A newer search_directory answers the one before it with
// {status:"cancelled"} at once and stops it; caller lookups have a lane of their own and are never
// cancelled by a search.
#pragma once

#include <chrono>

#include "talvera/bridge.hpp"
#include "talvera/certificate_policy.hpp"
#include "talvera/directory.hpp"
#include "talvera/executor.hpp"
#include "talvera/secret_store.hpp"

namespace talvera {

// Every service must outlive the bridge and any search still running in the background.
struct DirectoryServices {
    Executor& executor;
    DirectoryClient& client;
    SecretStore& bindPassword;  // the directory's own entry, apart from the SIP password
    CertificatePolicy& certificatePolicy;
};

inline constexpr std::chrono::milliseconds kDirectorySearchTimeout{5000};
inline constexpr std::chrono::milliseconds kCallerLookupTimeout{2000};
inline constexpr std::chrono::milliseconds kDirectoryTestTimeout{8000};
// Results a search returns at most, whatever limit the page asks for.
inline constexpr std::size_t kMaxDirectoryResults = 200;

void registerDirectoryCommands(Bridge& bridge, const DirectoryServices& services);

}  // namespace talvera
