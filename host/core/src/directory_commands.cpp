/*
 * Answers the page's directory commands: search by text, look up a caller, test the connection and
 * save the bind password. The first three share one path: readConfig checks the settings,
 * requestFor fills a request, runRequest searches in the background and the callback builds the
 * answer on the main thread. Arguments of the wrong type fail the command, whereas unusable
 * settings and failed searches are successful commands whose answer has the status "failed". Only
 * the text search keeps state between calls, a SearchLane that lets a new search replace the one
 * before.
 */
#include "talvera/directory_commands.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "talvera/commands.hpp"

namespace talvera {
namespace {

constexpr std::size_t kDefaultLimit = 50;
// Entries a page of results asks for at most; servers cap their pages too (Active Directory 1000).
constexpr std::size_t kMaxPageSize = 100;
// A caller's number matches few entries; the right one is among the first.
constexpr std::size_t kCallerCandidates = 20;
// "Test Connection" counts the entries under the base up to this many, in pages.
constexpr std::size_t kTestCountUpTo = 1000;
constexpr std::size_t kTestPageSize = 500;
// Longer than any name or number someone types.
constexpr std::size_t kMaxQueryBytes = 256;

// The page tells failures apart by "problem", a fixed word from directoryProblemName; "detail" is
// the sentence to show. Callers wrap this in CommandResult::success, since the command itself was
// understood.
Json failedAnswer(DirectoryProblem problem, const std::string& detail) {
    return {{"status", "failed"}, {"problem", directoryProblemName(problem)}, {"detail", detail}};
}

// "name" and "numbers" are there for each person, the numbers possibly as an empty array. Email,
// title and department are left out when unknown rather than sent as null or empty text.
Json personJson(const Person& person) {
    Json numbers = Json::array();
    for (const PersonNumber& number : person.numbers) {
        numbers.push_back({{"number", number.number}, {"kind", numberKindName(number.kind)}});
    }
    Json json{{"name", person.name}, {"numbers", std::move(numbers)}};
    if (person.email) json["email"] = *person.email;
    if (person.title) json["title"] = *person.title;
    if (person.department) json["department"] = *person.department;
    return json;
}

// A member of the settings that may be left out; when given it must have the wanted type.
template <typename T>
Result<T> optionalMember(const Json& config, const char* name, std::string_view command,
                         T fallback) {
    if (!config.contains(name)) return Result<T>::success(std::move(fallback));
    // Only a missing member gets the fallback. One that is present goes through the type check,
    // even when its value is null.
    return commandArgument<T>(config, name, command);
}

// The settings of a command. Ill-typed members reject the command (the failure); settings that
// are well-typed but unusable give the failed answer to send instead of searching.
struct ConfigReading {
    std::optional<DirectoryConfig> config;
    Json invalidAnswer;
};

// All members are read and type-checked before any is judged, so an ill-typed "filter" fails the
// command even if the URL is unusable too. Only url and baseDn are required; the others have
// defaults.
Result<ConfigReading> readConfig(const Json& args, std::string_view command) {
    using R = Result<ConfigReading>;
    const auto config = commandArgument<Json>(args, "config", command);
    if (!config) return R::failure(config.error());
    // The reads below look members up by name, which needs an object.
    if (!config.value().is_object()) {
        return R::failure(invalidArgsText("config", command, "must be an object"));
    }
    const Json& c = config.value();
    const auto url = commandArgument<std::string>(c, "url", command);
    if (!url) return R::failure(url.error());
    const auto baseDn = commandArgument<std::string>(c, "baseDn", command);
    if (!baseDn) return R::failure(baseDn.error());
    const auto startTls = optionalMember<bool>(c, "startTls", command, false);
    if (!startTls) return R::failure(startTls.error());
    const auto bindDn = optionalMember<std::string>(c, "bindDn", command, "");
    if (!bindDn) return R::failure(bindDn.error());
    const auto filter =
        optionalMember<std::string>(c, "filter", command, std::string(kDefaultDirectoryFilter));
    if (!filter) return R::failure(filter.error());
    const auto name = optionalMember<std::string>(c, "nameAttribute", command, "cn");
    if (!name) return R::failure(name.error());
    const auto numbers = optionalMember<std::vector<std::string>>(
        c, "numberAttributes", command, {"telephoneNumber", "mobile", "homePhone"});
    if (!numbers) return R::failure(numbers.error());

    const auto server = parseDirectoryUrl(url.value(), startTls.value());
    if (!server) {
        return R::success(
            {std::nullopt, failedAnswer(DirectoryProblem::InvalidConfig, server.error())});
    }
    DirectoryConfig settings{server.value(), baseDn.value(), bindDn.value(),
                             filter.value(), name.value(),   numbers.value()};
    // The settings are complete only now, with the security level derived from the URL and
    // startTls, and the check on unencrypted passwords depends on that level.
    if (const Status usable = checkDirectoryConfig(settings); !usable) {
        return R::success(
            {std::nullopt, failedAnswer(DirectoryProblem::InvalidConfig, usable.error())});
    }
    return R::success({std::move(settings), nullptr});
}

// The number member `name`, rounded into [1, most]; `fallback` when it is left out.
Result<std::size_t> countArgument(const Json& args, const char* name, std::string_view command,
                                  std::size_t fallback, std::size_t most) {
    // Read as a double, so no number of any size is cut to an integer unchecked.
    const auto value = optionalMember<double>(args, name, command, double(fallback));
    if (!value) return Result<std::size_t>::failure(value.error());
    // Clamping comes before the cast because converting a double that doesn't fit the integer type
    // is undefined. 0 and -5 become 1, 2.7 becomes 2, and 1e300 becomes most.
    return Result<std::size_t>::success(
        static_cast<std::size_t>(std::clamp(value.value(), 1.0, double(most))));
}

// Fills what the commands have in common. The size limit, page size and timeout are left for the
// command to set; the password and the pinned fingerprint are added by runRequest.
DirectoryRequest requestFor(const DirectoryConfig& config, std::string filter) {
    DirectoryRequest request;
    request.server = config.server;
    request.bindDn = config.bindDn;
    request.baseDn = config.baseDn;
    request.filter = std::move(filter);
    request.attributes = requestedAttributes(config);
    return request;
}

// Runs the request in the background with the bind password from the secret store and the
// certificate pinned at the server; the outcome comes back on the main thread. A certificate that
// nobody vouches for is kept as a refusal there, so that the page can ask the user about it
// (certificate_refusal) as it does for the PBX.
void runRequest(const DirectoryServices& services, DirectoryRequest request,
                std::function<bool()> cancelled, std::function<void(DirectoryOutcome)> done) {
    // Copied out before request is moved into the work below, because the callback needs host and
    // port later to file a refused certificate.
    const HostPort server{request.server.host, request.server.port};
    if (request.server.security != DirectoryServer::Security::Plain) {
        // The pin is looked up before the background work starts, so that work doesn't touch the
        // certificate policy. A plain connection shows no certificate and needs no pin.
        request.pinnedFingerprint = services.certificatePolicy.pinnedAt(server);
    }
    // The client and the secret store are captured by reference and must outlive the running work;
    // the request is moved in and belongs to it. The lambda is mutable because the password is
    // written into that request.
    auto work = [&client = services.client, &secrets = services.bindPassword,
                 request = std::move(request), cancelled = std::move(cancelled)]() mutable {
        // The secret store is read only when there is a DN to bind with, and on the background
        // thread, so a slow store doesn't hold up the main thread. Anonymous searches go out
        // without a password.
        if (!request.bindDn.empty()) {
            auto password = secrets.read();
            if (!password) {
                return DirectoryOutcome{DirectoryFailure{
                    DirectoryProblem::Other,
                    "The directory password could not be read: " + password.error(), std::nullopt}};
            }
            // A bind DN without a password is an "unauthenticated bind", which many servers take
            // as anonymous: it would look like a working login that is none.
            if (password.value().empty()) {
                return DirectoryOutcome{DirectoryFailure{
                    DirectoryProblem::Credentials,
                    "No password is saved for the bind DN: enter it in Settings > Directory.",
                    std::nullopt}};
            }
            request.password = std::move(password).value();
        }
        return client.search(request, cancelled);
    };
    runThenPost(services.executor, std::move(work),
                [&policy = services.certificatePolicy, server,
                 done = std::move(done)](DirectoryOutcome outcome) {
                    const auto* failure = std::get_if<DirectoryFailure>(&outcome);
                    // Filed before done is called, so the refusal is already there when the page
                    // receives the failed answer and asks about it.
                    if (failure && failure->untrustedFingerprint) {
                        // A pin the user set meanwhile makes this true: the next search uses it.
                        static_cast<void>(policy.allowUntrusted(server.host, server.port,
                                                                *failure->untrustedFingerprint));
                    }
                    done(std::move(outcome));
                });
}

Json failureJson(const DirectoryOutcome& outcome) {
    // std::get throws if the outcome holds an answer instead, so callers come here only after
    // get_if has found no DirectoryAnswer.
    const auto& failure = std::get<DirectoryFailure>(outcome);
    return failedAnswer(failure.problem, failure.detail);
}

// The page's newest search; the one before it is answered "cancelled" and stopped.
struct SearchLane {
    // Atomic because the cancelled check handed to the client reads it during the background
    // search while the main thread counts it up. A search is current as long as its own number
    // equals this one.
    std::atomic<std::uint64_t> generation{0};
    Completion pending;  // main thread only
};

// Each search gets exactly one answer: its result, or "cancelled" once a newer one takes over. If
// search 1 is running when search 2 arrives, generation goes from 1 to 2, search 1 is answered at
// once, and its late outcome is dropped because 2 != 1.
CommandHandler searchDirectory(const DirectoryServices& services) {
    constexpr std::string_view command = "search_directory";
    // Created once per handler and shared by its calls. The callbacks hold it too, so it stays
    // alive until the last search has come back.
    auto lane = std::make_shared<SearchLane>();
    return [services, lane, command](const Json& args, Completion done) {
        auto reading = readConfig(args, command);
        if (!reading) return done(CommandResult::failure(reading.error()));
        const auto query = commandArgument<std::string>(args, "query", command);
        if (!query) return done(CommandResult::failure(query.error()));
        const auto limit =
            countArgument(args, "limit", command, kDefaultLimit, kMaxDirectoryResults);
        if (!limit) return done(CommandResult::failure(limit.error()));

        // Placed after the argument checks, so a malformed command leaves a running search alone.
        // From here on even a blank query, an overlong one or unusable settings end the previous
        // search, whose results no longer fit what the page shows.
        const std::uint64_t mine = ++lane->generation;
        if (lane->pending) {
            // pending is emptied before the old completion is called, so that completion can't be
            // answered a second time, even if the call leads back into this handler.
            std::exchange(lane->pending,
                          nullptr)(CommandResult::success({{"status", "cancelled"}}));
        }
        if (!reading.value().config)
            return done(CommandResult::success(reading.value().invalidAnswer));
        const DirectoryConfig& config = *reading.value().config;
        const std::string& text = query.value();
        const auto first = text.find_first_not_of(" \t");
        // A blank query would match nearly everything with the usual wildcards, so it is answered
        // with no people and without asking the server.
        if (first == std::string::npos) {
            return done(CommandResult::success(
                {{"status", "ok"}, {"people", Json::array()}, {"truncated", false}}));
        }
        // Measured in bytes and before trimming: surrounding spaces count, and a character outside
        // ASCII counts more than once.
        if (text.size() > kMaxQueryBytes) {
            return done(CommandResult::success(failedAnswer(
                DirectoryProblem::Other, "The search text is too long for the directory.")));
        }
        const std::string trimmed = text.substr(first, text.find_last_not_of(" \t") - first + 1);

        DirectoryRequest request = requestFor(config, fillFilter(config.filter, trimmed));
        request.sizeLimit = limit.value();
        // A limit of 30 is fetched as one page of 30; a limit above 100 is fetched in pages of at
        // most 100.
        request.pageSize = std::min(limit.value(), kMaxPageSize);
        request.timeout = kDirectorySearchTimeout;
        lane->pending = std::move(done);
        // Asked while the search runs: it turns true as soon as a newer search has raised the
        // generation, which lets the client stop early.
        auto cancelled = [lane, mine] { return lane->generation.load() != mine; };
        // The callback captures a copy of config, because the reference points into reading, which
        // is gone when the handler returns.
        runRequest(services, std::move(request), std::move(cancelled),
                   [lane, mine, config](DirectoryOutcome outcome) {
                       // Needed although the client can be cancelled: the outcome may already be
                       // on its way when the newer search starts, and pending then belongs to that
                       // one.
                       if (lane->generation.load() != mine) return;  // answered "cancelled"
                       const auto* answer = std::get_if<DirectoryAnswer>(&outcome);
                       if (!answer) {
                           return std::exchange(lane->pending, nullptr)(
                               CommandResult::success(failureJson(outcome)));
                       }
                       Json people = Json::array();
                       for (const DirectoryEntry& entry : answer->entries) {
                           // Entries without a name are left out here, after the size limit was
                           // applied, so fewer people than the limit can arrive even when
                           // "truncated" is true.
                           if (auto person = personFromEntry(entry, config)) {
                               people.push_back(personJson(*person));
                           }
                       }
                       std::exchange(lane->pending, nullptr)(
                           CommandResult::success({{"status", "ok"},
                                                   {"people", std::move(people)},
                                                   {"truncated", answer->truncated}}));
                   });
    };
}

// Lookups have no lane: several can run at once, none cancels another and each is answered by its
// own completion.
CommandHandler lookupDirectoryCaller(const DirectoryServices& services) {
    constexpr std::string_view command = "lookup_directory_caller";
    return [services, command](const Json& args, Completion done) {
        auto reading = readConfig(args, command);
        if (!reading) return done(CommandResult::failure(reading.error()));
        const auto number = commandArgument<std::string>(args, "number", command);
        if (!number) return done(CommandResult::failure(number.error()));
        if (!reading.value().config)
            return done(CommandResult::success(reading.value().invalidAnswer));
        const DirectoryConfig& config = *reading.value().config;
        auto filter = callerFilter(number.value(), config.numberAttributes);
        // A number too short to search for, such as "12", is answered like one nobody has: "ok"
        // with a null person, and no request is made.
        if (!filter) return done(CommandResult::success({{"status", "ok"}, {"person", nullptr}}));

        DirectoryRequest request = requestFor(config, std::move(*filter));
        request.sizeLimit = kCallerCandidates;
        request.pageSize = kCallerCandidates;
        request.timeout = kCallerLookupTimeout;
        runRequest(
            services, std::move(request), [] { return false; },
            [done = std::move(done), config, caller = number.value()](DirectoryOutcome outcome) {
                const auto* answer = std::get_if<DirectoryAnswer>(&outcome);
                if (!answer) return done(CommandResult::success(failureJson(outcome)));
                // The filter compares at most the last seven digits, so entries of other people
                // can be among the candidates. Each is checked with sameNumber against the full
                // caller number, and the first match in the server's order is the answer.
                for (const DirectoryEntry& entry : answer->entries) {
                    const auto person = personFromEntry(entry, config);
                    if (!person) continue;
                    const bool matches = std::any_of(
                        person->numbers.begin(), person->numbers.end(),
                        [&](const PersonNumber& n) { return sameNumber(n.number, caller); });
                    if (matches) {
                        return done(CommandResult::success(
                            {{"status", "ok"}, {"person", personJson(*person)}}));
                    }
                }
                done(CommandResult::success({{"status", "ok"}, {"person", nullptr}}));
            });
    };
}

// Binds and searches with the same settings as a real search, so wrong credentials or a wrong base
// show up here. The configured filter is checked by readConfig but not sent.
CommandHandler testDirectory(const DirectoryServices& services) {
    constexpr std::string_view command = "test_directory";
    return [services, command](const Json& args, Completion done) {
        auto reading = readConfig(args, command);
        if (!reading) return done(CommandResult::failure(reading.error()));
        if (!reading.value().config)
            return done(CommandResult::success(reading.value().invalidAnswer));
        const DirectoryConfig& config = *reading.value().config;

        // Each LDAP entry has an objectClass, so this filter matches whatever the bind is allowed
        // to read under the base.
        DirectoryRequest request = requestFor(config, "(objectClass=*)");
        // Only the number of entries is used, so the attribute names requestFor filled in are
        // taken out again.
        request.attributes.clear();
        request.sizeLimit = kTestCountUpTo;
        request.pageSize = kTestPageSize;
        request.timeout = kDirectoryTestTimeout;
        runRequest(
            services, std::move(request), [] { return false; },
            [done = std::move(done), config](DirectoryOutcome outcome) {
                const auto* answer = std::get_if<DirectoryAnswer>(&outcome);
                if (!answer) return done(CommandResult::success(failureJson(outcome)));
                const std::string as =
                    config.bindDn.empty() ? "anonymously" : "as " + config.bindDn;
                std::string detail;
                // Reaching the server and reading nothing still counts as "ok", and the text says
                // what was found. Many directories accept an anonymous bind but hide their
                // entries, hence the hint when no bind DN is set.
                if (answer->entries.empty()) {
                    detail =
                        "Connected " + as + ", but nothing under " + config.baseDn +
                        " can be read" +
                        (config.bindDn.empty() ? ": the directory may need a bind DN and password."
                                               : ".");
                } else {
                    // With 1000 entries and a truncated answer this reads "1000 or more entries";
                    // without truncation the number is exact.
                    detail = "Connected " + as + "; " + std::to_string(answer->entries.size()) +
                             (answer->truncated ? " or more" : "") + " entries under " +
                             config.baseDn + ".";
                }
                done(CommandResult::success({{"status", "ok"}, {"detail", detail}}));
            });
    };
}

}  // namespace

// The handlers keep their own copy of services, but the client, the secret store and the
// certificate policy are used by reference during a request and must outlive it. The password
// command gets the same bindPassword that runRequest reads before a bind.
void registerDirectoryCommands(Bridge& bridge, const DirectoryServices& services) {
    bridge.addCommand("search_directory", searchDirectory(services));
    bridge.addCommand("lookup_directory_caller", lookupDirectoryCaller(services));
    bridge.addCommand("test_directory", testDirectory(services));
    bridge.addCommand(
        "save_directory_password",
        savePasswordCommand(services.executor, services.bindPassword, "save_directory_password"));
}

}  // namespace talvera
