// The actions the desktop asks of the page (its `desktopAction` event): from the command line, the
// ringing call's notice and the tray. A command line's actions come back with the page's word on
// whether it did each, which the running phone passes on to the start that sent them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "talvera/bridge.hpp"
#include "talvera/launch.hpp"
#include "talvera/result.hpp"

namespace talvera {

struct ActionOutcome {
    // What the page could not do, a sentence each ("No call is ringing."); empty when it did all.
    std::vector<std::string> refusals;

    bool done() const { return refusals.empty(); }
    bool operator==(const ActionOutcome&) const = default;
};

// The line the running phone answers an actions-only start with, and its reading. The reading
// gives nothing for any other text or one longer than kMaxOutcomeBytes; the refusals it gives
// carry no control characters, so a terminal shows them as plain text.
inline constexpr std::size_t kMaxOutcomeBytes = 4096;
std::string encodeActionOutcome(const ActionOutcome& outcome);
std::optional<ActionOutcome> decodeActionOutcome(std::string_view line);

// Main thread only, as the bridge.
class DesktopActionRelay {
  public:
    using Settled = std::function<void(const ActionOutcome&)>;

    explicit DesktopActionRelay(Bridge& bridge) : bridge_(bridge) {}

    // The action for the page, where no one waits for its outcome (a notice's button, the tray).
    void send(const DesktopAction& action);
    // The actions for the page, in order, each with a request number the page answers through
    // settle(); settled runs once, when the page has answered for every one.
    void relay(const std::vector<DesktopAction>& actions, Settled settled);
    // The page's answer for one request: done, or the refusal it gives (cut to kMaxRefusalBytes).
    // Fails for a request no one waits for.
    Status settle(std::uint64_t request, bool done, std::string_view refusal);

    // Starts waiting for the page at once; past this the oldest is forgotten (its start stops
    // waiting on its own bound), so a flood of starts cannot grow the phone.
    static constexpr std::size_t kMaxWaiting = 32;
    static constexpr std::size_t kMaxRefusalBytes = 200;

  private:
    struct Waiting {
        std::vector<std::uint64_t> open;
        ActionOutcome outcome;
        Settled settled;
    };

    void emit(const DesktopAction& action, std::optional<std::uint64_t> request);

    Bridge& bridge_;
    std::uint64_t nextRequest_ = 1;
    std::deque<Waiting> waiting_;
};

}  // namespace talvera
