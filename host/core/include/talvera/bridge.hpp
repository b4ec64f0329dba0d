// The page -> host bridge: parses one request text, checks its key, runs the command or window
// operation and answers one JSON text. The wire format is documented in host/BRIDGE.md.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "talvera/random_source.hpp"
#include "talvera/result.hpp"
#include "talvera/window.hpp"

namespace talvera {

using Json = nlohmann::json;

// A command's outcome: the success value, or the failure text the page's promise rejects with.
using CommandResult = Result<Json>;
// Completes a command. Call it exactly once, on the main thread, now or later.
using Completion = std::function<void(CommandResult)>;
// A command: gets the request's "args" (an empty object when absent) and completes through done.
using CommandHandler = std::function<void(const Json& args, Completion done)>;

// Main thread only.
class Bridge {
  public:
    // Receives one answer text, {"id":…,"ok":true,"value":…} or {"id":…,"ok":false,"error":"…"}.
    // It is valid JSON (and so a valid JavaScript expression) with non-ASCII characters escaped.
    using Reply = std::function<void(const std::string& answer)>;

    // key: the start-up key every request must carry (generateBridgeKey()).
    // window: the main window ("main"), target of the page's window operations; must outlive the
    // bridge.
    Bridge(std::string key, Window& window);

    const std::string& key() const { return key_; }

    // Registers a command under its exact name (see registerCommands in commands.hpp).
    void addCommand(std::string name, CommandHandler handler);

    // Every real request is a few hundred bytes, nested two or three levels. Past these bounds a
    // request is refused before anything is built from it, so no request can exhaust the stack.
    static constexpr std::size_t kMaxRequestBytes = 65536;
    static constexpr int kMaxRequestDepth = 32;  // nested objects and arrays, the request included

    // Handles one request text from the page and answers through reply: at once for window
    // operations and refusals, when the command completes for commands. Not a JSON object: no
    // answer at all. Longer than kMaxRequestBytes or nested deeper than kMaxRequestDepth:
    // "request larger than 65536 bytes" or "request nested deeper than 32 levels", answered only
    // when the request has a top-level "id" that is neither an array nor an object (read from the
    // first kMaxRequestBytes bytes), and nothing runs. Missing or wrong key: "invalid bridge key",
    // nothing runs. Unknown command: "Command {name} not found". Window operations other than the
    // four granted ones: "window operation {op} not allowed", nothing changes. reply must stay
    // callable until then; the reply of a "listen" request carries the host's events from then
    // on, so it must stay callable for the bridge's life.
    void handle(std::string_view requestText, const Reply& reply);

    // Sends a host event, {"event":"<name>","args":{…}}, to the page. Until the page listens
    // (a "listen" request), the latest kMaxPendingEvents wait in order and go out then.
    void emitEvent(std::string_view name, const Json& args);
    static constexpr std::size_t kMaxPendingEvents = 16;

  private:
    void invoke(const Json& request, const Json& id, const Reply& reply);
    void windowOperation(const Json& request, const Json& id, const Reply& reply);
    void listen(const Json& id, const Reply& reply);

    std::string key_;
    Window& window_;
    std::map<std::string, CommandHandler, std::less<>> commands_;
    Reply eventListener_;
    std::vector<std::string> pendingEvents_;
};

// A fresh key: 32 bytes from the operating system's random source, as 64 lower-case hex digits.
// Fails only when the random source fails.
Result<std::string> generateBridgeKey(RandomSource& random);

// Compares two texts in time that depends only on their lengths, not on where they differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

// The failure text of a missing or ill-typed argument:
// "invalid args `{argument}` for command `{command}`: {reason}".
std::string invalidArgsText(std::string_view argument, std::string_view command,
                            std::string_view reason);

// The member `name` of a command's arguments, which must hold a value of the wanted type;
// otherwise the invalid-args text with the JSON reader's own description of the fault.
template <typename T>
Result<T> commandArgument(const Json& args, const char* name, std::string_view command) {
    try {
        return Result<T>::success(args.at(name).get<T>());
    } catch (const Json::exception& e) {
        std::string_view reason = e.what();
        // "[json.exception.type_error.302] type must be string, but is number" -> the description.
        if (const auto end = reason.find("] "); reason.starts_with('[') && end != reason.npos) {
            reason.remove_prefix(end + 2);
        }
        return Result<T>::failure(invalidArgsText(name, command, reason));
    }
}

// The answer texts, for tests and for the platform's own refusals.
std::string successAnswer(const Json& id, const Json& value);
std::string failureAnswer(const Json& id, std::string_view error);
std::string eventText(std::string_view name, const Json& args);

}  // namespace talvera
