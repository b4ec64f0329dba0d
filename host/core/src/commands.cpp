/*
 * Builds the handlers behind the page's commands and registers them by name with the bridge. A
 * handler that takes arguments reads them with commandArgument and reports a wrong one at once;
 * the outcome of the service it calls becomes a CommandResult. Fetching, opening a link and the
 * password store go through runThenPost on the executor; the rest call their service directly.
 * Handlers refer to the services without owning them, so those must outlive the bridge's use of
 * the handlers.
 */
#include "talvera/commands.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace talvera {
namespace {

Result<Json> toValue(const Status& status) {
    return status.ok() ? Result<Json>::success(nullptr) : Result<Json>::failure(status);
}

// Takes the result by value so that callers can move a large text through into the JSON. T must
// convert to Json.
template <typename T>
Result<Json> toValue(Result<T> result) {
    return result.ok() ? Result<Json>::success(std::move(result).value())
                       : Result<Json>::failure(result.error());
}

CommandHandler fetchUpdateManifest(const CommandServices& services) {
    // The captures bind to the services themselves and not to the services parameter, since the
    // handler runs after this function has returned.
    return [&executor = services.executor, &fetcher = services.updateFetcher](const Json&,
                                                                              Completion done) {
        const auto fetch = [&fetcher] { return fetcher.fetch(); };
        // done is copied into the last step because the handler may return before the fetch ends.
        runThenPost(executor, fetch,
                    [done](Result<std::string> text) { done(toValue(std::move(text))); });
    };
}

CommandHandler openUrl(const CommandServices& services) {
    return [&executor = services.executor, &opener = services.urlOpener](const Json& args,
                                                                         Completion done) {
        // Not const, so that the text can be moved into the task below after the check has read
        // it.
        auto url = commandArgument<std::string>(args, "url", "open_url");
        if (!url) return done(CommandResult::failure(url.error()));
        // Checked before anything reaches the executor, so a refused address never gets to the
        // opener.
        const Status openable = checkOpenableUrl(url.value());
        if (!openable) return done(toValue(openable));
        // The handler's exit status is awaited off the main thread.
        const auto open = [&opener, url = std::move(url).value()] { return opener.open(url); };
        runThenPost(executor, open, [done](const Status& opened) { done(toValue(opened)); });
    };
}

CommandHandler readSipPassword(const CommandServices& services) {
    return [&executor = services.executor, &store = services.secretStore](const Json&,
                                                                          Completion done) {
        const auto read = [&store] { return store.read(); };
        // The answer carries the stored password itself, or the store's error.
        runThenPost(executor, read,
                    [done](Result<std::string> stored) { done(toValue(std::move(stored))); });
    };
}

// The server of a page address (ws, wss, http or https), or the invalid-args text.
Result<HostPort> serverArgument(const Json& args, std::string_view command) {
    const auto url = commandArgument<std::string>(args, "url", command);
    if (!url) return Result<HostPort>::failure(url.error());
    // The address needs a scheme, and ldap and ldaps pass as well, as parseServerAddress knows
    // them. A wss address without a port gives 443.
    auto server = parseServerAddress(url.value());
    if (!server) {
        return Result<HostPort>::failure(
            invalidArgsText("url", command, "not a server address: " + url.value()));
    }
    return Result<HostPort>::success(std::move(*server));
}

CommandHandler certificateRefusal(const CommandServices& services) {
    return [&policy = services.certificatePolicy](const Json& args, Completion done) {
        const auto server = serverArgument(args, "certificate_refusal");
        if (!server) return done(CommandResult::failure(server.error()));
        // Taking the refusal uses it up, so a second request answers null until the next refusal.
        // It also marks the fingerprint as offered, which trust_certificate depends on.
        const auto refusal = policy.takeRefusal(server.value());
        if (!refusal) return done(CommandResult::success(nullptr));
        // Both branches of the conditional are made Json so that it has one type;
        // pinnedFingerprint is present as null when no pin exists.
        done(CommandResult::success(Json{
            {"host", server.value().host},
            {"port", server.value().port},
            {"fingerprint", refusal->fingerprint},
            {"pinnedFingerprint", refusal->pinned ? Json(*refusal->pinned) : Json(nullptr)},
        }));
    };
}

CommandHandler trustCertificate(const CommandServices& services) {
    return [&policy = services.certificatePolicy](const Json& args, Completion done) {
        const auto server = serverArgument(args, "trust_certificate");
        if (!server) return done(CommandResult::failure(server.error()));
        const auto fingerprint =
            commandArgument<std::string>(args, "fingerprint", "trust_certificate");
        if (!fingerprint) return done(CommandResult::failure(fingerprint.error()));
        // Fails unless certificate_refusal has handed out this very fingerprint for the same host
        // and port before.
        done(toValue(policy.trust(server.value(), fingerprint.value())));
    };
}

CommandHandler getAutostart(const CommandServices& services) {
    return [&autostart = services.autostart](const Json&, Completion done) {
        done(CommandResult::success(autostart.enabled()));
    };
}

CommandHandler setAutostart(const CommandServices& services) {
    return [&autostart = services.autostart](const Json& args, Completion done) {
        const auto enabled = commandArgument<bool>(args, "enabled", "set_autostart");
        if (!enabled) return done(CommandResult::failure(enabled.error()));
        done(toValue(autostart.setEnabled(enabled.value())));
    };
}

CommandHandler notifyMissedCall(const CommandServices& services) {
    return [&notifier = services.notifier](const Json& args, Completion done) {
        const auto caller = commandArgument<std::string>(args, "caller", "notify_missed_call");
        if (!caller) return done(CommandResult::failure(caller.error()));
        // The answer waits until the notifier reports back on the notice.
        notifier.notifyMissedCall(caller.value(),
                                  [done](const Status& shown) { done(toValue(shown)); });
    };
}

// More new voicemails than any mailbox holds; a larger count is shown as this.
constexpr double kMaxVoicemails = 9999;

// The caller of a notice: `name` and `number`, both text.
Result<Caller> callerArgument(const Json& args, std::string_view command) {
    // name is read first, so when both are wrong the error speaks of name alone.
    auto name = commandArgument<std::string>(args, "name", command);
    if (!name) return Result<Caller>::failure(name.error());
    auto number = commandArgument<std::string>(args, "number", command);
    if (!number) return Result<Caller>::failure(number.error());
    return Result<Caller>::success(Caller{std::move(name).value(), std::move(number).value()});
}

// A notice about a caller through `notify`: the ringing call's, or a reminder.
CommandHandler callerNotice(const CommandServices& services, std::string_view command,
                            void (Notifier::*notify)(const Caller&, std::function<void(Status)>)) {
    // Holds command as a view, not a copy: its text must live as long as the handler, as the
    // literals in registerCommands do. notify picks the Notifier method, so both notices share
    // this code.
    return [&notifier = services.notifier, command, notify](const Json& args, Completion done) {
        const auto caller = callerArgument(args, command);
        if (!caller) return done(CommandResult::failure(caller.error()));
        (notifier.*notify)(caller.value(), [done](const Status& shown) { done(toValue(shown)); });
    };
}

CommandHandler withdrawIncomingCall(const CommandServices& services) {
    return [&notifier = services.notifier](const Json&, Completion done) {
        notifier.withdrawIncomingCall();
        done(CommandResult::success(nullptr));
    };
}

CommandHandler setTrayStatus(const CommandServices& services) {
    return [&tray = services.tray](const Json& args, Completion done) {
        const auto dnd = commandArgument<bool>(args, "doNotDisturb", "set_tray_status");
        if (!dnd) return done(CommandResult::failure(dnd.error()));
        // Read as a double, so no number of any size is cut to an int unchecked.
        const auto voicemails = commandArgument<double>(args, "newVoicemails", "set_tray_status");
        if (!voicemails) return done(CommandResult::failure(voicemails.error()));
        // Clamped before the cast, since a double beyond the range of int has no defined
        // conversion: 1e12 gives 9999, -3 gives 0 and 2.7 gives 2.
        const int count = static_cast<int>(std::clamp(voicemails.value(), 0.0, kMaxVoicemails));
        // Reached only with both arguments read, so a wrong one leaves the tray as it was.
        tray.showStatus({.doNotDisturb = dnd.value(), .newVoicemails = count});
        done(CommandResult::success(nullptr));
    };
}

// The page's word on a numbered desktop action: done, or refused with a sentence for the user.
CommandHandler desktopActionOutcome(const CommandServices& services) {
    return [&relay = services.desktopActions](const Json& args, Completion done) {
        constexpr const char* kCommand = "desktop_action_outcome";
        // Request numbers are whole and far below 2^53, so a double holds them exactly.
        const auto request = commandArgument<double>(args, "request", kCommand);
        if (!request) return done(CommandResult::failure(request.error()));
        constexpr double kLargestWhole = 9007199254740992.0;  // 2^53
        // Keeps the cast to an unsigned number further down defined and exact: -1 and 3.5 are
        // refused, 2^53 itself still passes.
        if (request.value() < 0 || request.value() > kLargestWhole ||
            request.value() != std::floor(request.value())) {
            return done(CommandResult::failure(
                invalidArgsText("request", kCommand, "not a request number")));
        }
        const auto didIt = commandArgument<bool>(args, "done", kCommand);
        if (!didIt) return done(CommandResult::failure(didIt.error()));
        std::string refusal;
        // May be left out; settle then gets an empty text and, for an action not done, puts in a
        // sentence of its own.
        if (args.contains("refusal")) {
            auto given = commandArgument<std::string>(args, "refusal", kCommand);
            if (!given) return done(CommandResult::failure(given.error()));
            refusal = std::move(given).value();
        }
        // A number no start waits for, or one settled before, comes back as a failure.
        done(toValue(
            relay.settle(static_cast<std::uint64_t>(request.value()), didIt.value(), refusal)));
    };
}

}  // namespace

// command serves only the error texts here; the caller registers the handler under a name and must
// keep the two alike. The viewed text must outlive the handler.
CommandHandler savePasswordCommand(Executor& executor, SecretStore& store,
                                   std::string_view command) {
    return [&executor, &store, command](const Json& args, Completion done) {
        auto password = commandArgument<std::string>(args, "password", command);
        if (!password) return done(CommandResult::failure(password.error()));
        // The task owns the password, as args may be gone by the time it runs.
        const auto save = [&store, password = std::move(password).value()] {
            return store.save(password);
        };
        runThenPost(executor, save, [done](const Status& saved) { done(toValue(saved)); });
    };
}

// The names are what the page sends as cmd. A handler that reads arguments repeats its name in
// their error texts, so change both together; a name added twice keeps the last handler.
void registerCommands(Bridge& bridge, const CommandServices& services) {
    bridge.addCommand("fetch_update_manifest", fetchUpdateManifest(services));
    bridge.addCommand("open_url", openUrl(services));
    bridge.addCommand(
        "save_sip_password",
        savePasswordCommand(services.executor, services.secretStore, "save_sip_password"));
    bridge.addCommand("read_sip_password", readSipPassword(services));
    bridge.addCommand("certificate_refusal", certificateRefusal(services));
    bridge.addCommand("trust_certificate", trustCertificate(services));
    bridge.addCommand("get_autostart", getAutostart(services));
    bridge.addCommand("set_autostart", setAutostart(services));
    bridge.addCommand("notify_missed_call", notifyMissedCall(services));
    bridge.addCommand("show_incoming_call",
                      callerNotice(services, "show_incoming_call", &Notifier::notifyIncomingCall));
    bridge.addCommand("withdraw_incoming_call", withdrawIncomingCall(services));
    bridge.addCommand("notify_reminder",
                      callerNotice(services, "notify_reminder", &Notifier::notifyReminder));
    bridge.addCommand("set_tray_status", setTrayStatus(services));
    bridge.addCommand("desktop_action_outcome", desktopActionOutcome(services));
}

}  // namespace talvera
