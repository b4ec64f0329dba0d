/*
 * Sends desktop actions to the page as events and gathers its word on them. relay numbers the
 * actions of one start, settle ticks the numbers off, and the last one settled passes the gathered
 * refusals to the callback. The outcome also has a one-line JSON form, whose shape is checked when
 * it is read back.
 */
#include "talvera/desktop_actions.hpp"

#include <algorithm>

namespace talvera {
namespace {

// Control characters (a terminal's escape sequences among them) become spaces.
std::string printable(std::string_view text) {
    std::string out(text);
    // Without the cast, bytes of UTF-8 text could be negative and count as control characters.
    std::replace_if(
        out.begin(), out.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }, ' ');
    return out;
}

}  // namespace

// Line breaks inside a refusal are escaped, so the text stays on one line; invalid UTF-8 is
// replaced instead of throwing.
std::string encodeActionOutcome(const ActionOutcome& outcome) {
    return Json{{"done", outcome.done()}, {"refusals", outcome.refusals}}.dump(
        -1, ' ', false, Json::error_handler_t::replace);
}

std::optional<ActionOutcome> decodeActionOutcome(std::string_view line) {
    if (line.size() > kMaxOutcomeBytes) return std::nullopt;
    const Json message = Json::parse(line, nullptr, false);
    if (!message.is_object()) return std::nullopt;
    const auto done = message.find("done");
    const auto refusals = message.find("refusals");
    if (done == message.end() || !done->is_boolean() || refusals == message.end() ||
        !refusals->is_array()) {
        return std::nullopt;
    }
    ActionOutcome outcome;
    for (const Json& refusal : *refusals) {
        if (!refusal.is_string()) return std::nullopt;
        outcome.refusals.push_back(printable(refusal.get<std::string>()));
    }
    // "done" and the refusals must tell the same.
    if (done->get<bool>() != outcome.done()) return std::nullopt;
    return outcome;
}

void DesktopActionRelay::send(const DesktopAction& action) { emit(action, std::nullopt); }

void DesktopActionRelay::relay(const std::vector<DesktopAction>& actions, Settled settled) {
    if (actions.empty()) return settled({});
    // The start waiting longest makes room, and settle no longer knows its numbers.
    if (waiting_.size() == kMaxWaiting) waiting_.pop_front();
    Waiting& waiting = waiting_.emplace_back(Waiting{{}, {}, std::move(settled)});
    for (std::size_t i = 0; i < actions.size(); ++i) waiting.open.push_back(nextRequest_++);
    // Numbered first: an event may be answered before the next is sent.
    const std::vector<std::uint64_t> requests = waiting.open;
    // Runs over a copy of the numbers, since settle may shorten or erase the waiting entry while
    // events are still going out.
    for (std::size_t i = 0; i < actions.size(); ++i) emit(actions[i], requests[i]);
}

Status DesktopActionRelay::settle(std::uint64_t request, bool done, std::string_view refusal) {
    for (auto waiting = waiting_.begin(); waiting != waiting_.end(); ++waiting) {
        auto open = std::find(waiting->open.begin(), waiting->open.end(), request);
        if (open == waiting->open.end()) continue;
        waiting->open.erase(open);
        if (!done) {
            waiting->outcome.refusals.emplace_back(
                refusal.empty() ? "The phone did not do it." : refusal.substr(0, kMaxRefusalBytes));
        }
        if (waiting->open.empty()) {
            // Moved out and erased before the call, so a callback that starts another relay finds
            // waiting_ in order.
            const Waiting settled = std::move(*waiting);
            waiting_.erase(waiting);
            settled.settled(settled.outcome);
        }
        return Status::success();
    }
    return Status::failure("no start waits for desktop action " + std::to_string(request));
}

void DesktopActionRelay::emit(const DesktopAction& action, std::optional<std::uint64_t> request) {
    Json args = {{"action", action.name}};
    if (!action.state.empty()) args["state"] = action.state;
    // Present only for relay; an action from send has no number and is never settled.
    if (request) args["request"] = *request;
    bridge_.emitEvent("desktopAction", args);
}

}  // namespace talvera
