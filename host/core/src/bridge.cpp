/*
 * Takes request texts from the page, answers them as JSON and sends events the other way. A
 * request passes the size bound, the parser, the depth bound and the key check, in that order,
 * before its kind sends it on to a registered command, a window operation or the event listener. A
 * command may answer later through the callback it is given; the other kinds answer before handle
 * returns. Events wait in a bounded queue until a listen request hands over the reply they go out
 * through.
 */
#include "talvera/bridge.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "talvera/config.hpp"

namespace talvera {
namespace {

constexpr std::size_t kKeyBytes = 32;

// Answers go back into the page: keep them plain ASCII, and never fail on a text that is not UTF-8.
std::string dumpAnswer(const Json& answer) {
    return answer.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string typeName(const Json& value) { return value.type_name(); }

// A request text parsed within Bridge::kMaxRequestDepth. Arrays and objects nested deeper are
// skipped as they are read and never built, so nothing later recurses through them.
struct BoundedRequest {
    Json value;  // discarded when the text is not JSON
    bool tooDeep = false;
    // The request's last top-level "id" when it is neither an array nor an object: the one thing
    // still read from a request over the bounds, to answer it.
    std::optional<Json> id;
};

// The callback sees elements as the parser reads them, so an id read before the text breaks off is
// kept even though value is then discarded.
BoundedRequest parseBounded(std::string_view text) {
    using Event = Json::parse_event_t;
    BoundedRequest parsed;
    bool atId = false;  // the last top-level member name read was "id"
    // depth: how many arrays and objects enclose the event's value (1 for the request's members).
    const auto watch = [&parsed, &atId](int depth, Event event, Json& value) {
        const bool opens = event == Event::object_start || event == Event::array_start;
        if (depth == 1 && event == Event::key) {
            atId = value == "id";
        } else if (depth == 1 && (event == Event::value || opens)) {
            // A repeated id replaces the one before, and a container clears it: {"id":1,"id":[2]}
            // leaves no id.
            if (atId) parsed.id = event == Event::value ? std::optional<Json>(value) : std::nullopt;
            atId = false;
        }
        // The root has depth 0, so with a bound of 2 the list in {"args":{"a":[1]}} has depth 2
        // and is skipped, while args at depth 1 is kept.
        if (opens && depth >= Bridge::kMaxRequestDepth) {
            parsed.tooDeep = true;
            return false;  // skipped, with everything inside it
        }
        return true;
    };
    // The false turns parse errors into a discarded value instead of an exception.
    parsed.value = Json::parse(text, watch, false);
    return parsed;
}

}  // namespace

Bridge::Bridge(std::string key, Window& window) : key_(std::move(key)), window_(window) {}

void Bridge::addCommand(std::string name, CommandHandler handler) {
    commands_.insert_or_assign(std::move(name), std::move(handler));
}

void Bridge::handle(std::string_view requestText, const Reply& reply) {
    if (requestText.size() > kMaxRequestBytes) {
        // Read no further than the bound, only for an id to answer to.
        const BoundedRequest start = parseBounded(requestText.substr(0, kMaxRequestBytes));
        if (start.id) {
            reply(failureAnswer(
                *start.id, "request larger than " + std::to_string(kMaxRequestBytes) + " bytes"));
        }
        return;
    }
    const BoundedRequest parsed = parseBounded(requestText);
    const Json& request = parsed.value;
    // Catches both a discarded value and JSON of another type; such text gets no answer. The
    // member lookups below need an object.
    if (!request.is_object()) return;
    if (parsed.tooDeep) {
        if (parsed.id) {
            reply(failureAnswer(*parsed.id, "request nested deeper than " +
                                                std::to_string(kMaxRequestDepth) + " levels"));
        }
        return;
    }
    // A missing id becomes null and is sent back as null, unlike above, where no id means no
    // answer.
    const Json id = request.value("id", Json());

    const auto key = request.find("key");
    // The type is tested first because get_ref throws on a value that is not a string.
    if (key == request.end() || !key->is_string() ||
        !constantTimeEquals(key->get_ref<const std::string&>(), key_)) {
        reply(failureAnswer(id, "invalid bridge key"));
        return;
    }

    const Json kind = request.value("kind", Json());
    if (kind == "invoke") {
        invoke(request, id, reply);
    } else if (kind == "window") {
        windowOperation(request, id, reply);
    } else if (kind == "listen") {
        listen(id, reply);
    } else {
        reply(failureAnswer(id, "unknown request kind " + kind.dump()));
    }
}

void Bridge::invoke(const Json& request, const Json& id, const Reply& reply) {
    const Json cmd = request.value("cmd", Json());
    const std::string name = cmd.is_string() ? cmd.get<std::string>() : cmd.dump();
    const auto command = commands_.find(name);
    // The type is tested again, since the number 5 would otherwise find a command registered under
    // the text 5.
    if (!cmd.is_string() || command == commands_.end()) {
        reply(failureAnswer(id, "Command " + name + " not found"));
        return;
    }
    const Json args = request.value("args", Json::object());
    // Holds its own copies of id and reply, because the handler may finish after handle has
    // returned and its id is gone.
    command->second(args, [id, reply](CommandResult result) {
        reply(result.ok() ? successAnswer(id, result.value()) : failureAnswer(id, result.error()));
    });
}

void Bridge::windowOperation(const Json& request, const Json& id, const Reply& reply) {
    const Json opValue = request.value("op", Json());
    const std::string op = opValue.is_string() ? opValue.get<std::string>() : opValue.dump();
    if (!opValue.is_string() || !config::isGrantedWindowOperation(op)) {
        reply(failureAnswer(id, "window operation " + op + " not allowed"));
        return;
    }
    const Json label = request.value("label", Json(config::kMainWindow.label));
    if (label != config::kMainWindow.label) {
        reply(failureAnswer(id, "window " + label.dump() + " not found"));
        return;
    }

    Status status = Status::success();
    if (op == "show") {
        status = window_.show();
    } else if (op == "unminimize") {
        status = window_.unminimize();
    } else if (op == "setFocus") {
        status = window_.setFocus();
    } else {  // setAlwaysOnTop
        // Reached by every granted operation not named above, so a newly granted one needs its own
        // branch before this.
        const Json args = request.value("args", Json::object());
        // value() throws on anything but an object, so args of another type count as a missing
        // value and are reported as null.
        const Json value = args.is_object() ? args.value("value", Json()) : Json();
        if (!value.is_boolean()) {
            reply(failureAnswer(id,
                                "invalid args `value` for window operation `setAlwaysOnTop`: "
                                "expected a boolean, got " +
                                    typeName(value)));
            return;
        }
        status = window_.setAlwaysOnTop(value.get<bool>());
    }
    reply(status.ok() ? successAnswer(id, nullptr) : failureAnswer(id, status.error()));
}

void Bridge::listen(const Json& id, const Reply& reply) {
    // The answer goes out before the waiting events, which follow oldest first. A later listen
    // request replaces the listener.
    reply(successAnswer(id, nullptr));
    eventListener_ = reply;
    for (const std::string& text : pendingEvents_) eventListener_(text);
    pendingEvents_.clear();
}

void Bridge::emitEvent(std::string_view name, const Json& args) {
    std::string text = eventText(name, args);
    if (eventListener_) {
        eventListener_(text);
        return;
    }
    if (pendingEvents_.size() == kMaxPendingEvents) pendingEvents_.erase(pendingEvents_.begin());
    pendingEvents_.push_back(std::move(text));
}

Result<std::string> generateBridgeKey(RandomSource& random) {
    std::array<unsigned char, kKeyBytes> bytes{};
    if (Status filled = random.fill(bytes); !filled) {
        return Result<std::string>::failure("no random bytes for the bridge key: " +
                                            filled.error());
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    key.reserve(2 * bytes.size());
    for (unsigned char byte : bytes) {
        // High half first: 0xa7 becomes a7.
        key += kHex[byte >> 4];
        key += kHex[byte & 0xf];
    }
    return Result<std::string>::success(std::move(key));
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Differing bits gather here and the loop runs to the end, so the time taken does not tell
    // where the first mismatch is; volatile keeps the compiler from cutting it short. Texts of
    // unequal length have already returned at once.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

std::string invalidArgsText(std::string_view argument, std::string_view command,
                            std::string_view reason) {
    std::string text = "invalid args `";
    text.append(argument).append("` for command `").append(command).append("`: ").append(reason);
    return text;
}

std::string successAnswer(const Json& id, const Json& value) {
    return dumpAnswer({{"id", id}, {"ok", true}, {"value", value}});
}

std::string failureAnswer(const Json& id, std::string_view error) {
    return dumpAnswer({{"id", id}, {"ok", false}, {"error", error}});
}

// Carries no id or ok; the event member tells it from an answer sent through the same reply.
std::string eventText(std::string_view name, const Json& args) {
    return dumpAnswer({{"event", name}, {"args", args}});
}

}  // namespace talvera
