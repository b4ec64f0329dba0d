// The host commands the page invokes through the bridge:
//   fetch_update_manifest        -> manifest text              (runs in the background)
//   open_url {url}               -> null, http/https only      (runs in the background)
//   save_sip_password {password} -> null                       (runs in the background)
//   read_sip_password            -> stored password or ""      (runs in the background)
//   certificate_refusal {url}    -> {host, port, fingerprint, pinnedFingerprint} or null
//                                                              (main thread)
//   trust_certificate {url, fingerprint} -> null               (main thread)
//   get_autostart                -> whether the login entry exists (main thread)
//   set_autostart {enabled}      -> null                       (main thread)
//   notify_missed_call {caller}  -> null                       (main thread)
//   show_incoming_call {name, number} -> null                  (main thread)
//   withdraw_incoming_call       -> null                       (main thread)
//   notify_reminder {name, number} -> null                     (main thread)
//   set_tray_status {doNotDisturb, newVoicemails} -> null      (main thread)
//   desktop_action_outcome {request, done, refusal?} -> null   (main thread)
#pragma once

#include "talvera/autostart.hpp"
#include "talvera/bridge.hpp"
#include "talvera/certificate_policy.hpp"
#include "talvera/desktop_actions.hpp"
#include "talvera/executor.hpp"
#include "talvera/notifier.hpp"
#include "talvera/secret_store.hpp"
#include "talvera/update_fetcher.hpp"
#include "talvera/url_opener.hpp"
#include "talvera/window.hpp"

namespace talvera {

// What the commands work with. Every service must outlive the bridge and any command still
// running in the background.
struct CommandServices {
    Executor& executor;
    const UpdateFetcher& updateFetcher;
    UrlOpener& urlOpener;
    SecretStore& secretStore;
    CertificatePolicy& certificatePolicy;
    Autostart& autostart;
    Notifier& notifier;
    TrayIndicator& tray;
    DesktopActionRelay& desktopActions;
};

void registerCommands(Bridge& bridge, const CommandServices& services);

// A command {password} that saves the password in the store, in the background; command is the
// name its argument errors carry.
CommandHandler savePasswordCommand(Executor& executor, SecretStore& store,
                                   std::string_view command);

}  // namespace talvera
