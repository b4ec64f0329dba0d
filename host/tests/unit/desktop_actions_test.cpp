/*
 * Checks the round trip of a desktop action: the relay sends it to the page as an event, the page
 * answers with desktop_action_outcome, and the callback gets the collected result once. Request
 * numbers tie an answer to its start. The last test covers the line of text that carries such a
 * result and what is turned down when reading it.
 */
#include "talvera/desktop_actions.hpp"

#include <gtest/gtest.h>

#include "bridge_harness.hpp"

namespace talvera {
namespace {

using testing::BridgeHarness;
using testing::success;

// The page's side: listens, and keeps the desktopAction events it gets.
struct Page {
    // The callback holds this, so a Page must stay where it was built and outlive the events the
    // harness sends it.
    explicit Page(BridgeHarness& harness) {
        const Json listen = {{"key", harness.bridge.key()}, {"id", 1}, {"kind", "listen"}};
        harness.bridge.handle(listen.dump(), [this](const std::string& text) {
            const Json message = Json::parse(text);
            if (message.value("event", "") == "desktopAction") actions.push_back(message["args"]);
        });
    }
    std::vector<Json> actions;
};

// The request is a Json so that tests can also pass a negative, fractional or textual number.
Json outcome(const Json& request, bool done, const char* refusal = nullptr) {
    Json args = {{"request", request}, {"done", done}};
    if (refusal) args["refusal"] = refusal;
    return args;
}

TEST(DesktopActionRelay, SettlesACommandLineOnceThePageAnsweredForEachAction) {
    BridgeHarness harness;
    Page page(harness);
    std::vector<ActionOutcome> settled;
    harness.desktopActions.relay({{"answer", ""}, {"dnd", "on"}},
                                 [&settled](const ActionOutcome& o) { settled.push_back(o); });
    // One relay call gives each action its own number, counted on from 1, and a state is sent just
    // where there is one.
    ASSERT_EQ(page.actions.size(), 2u);
    EXPECT_EQ(page.actions[0], (Json{{"action", "answer"}, {"request", 1}}));
    EXPECT_EQ(page.actions[1], (Json{{"action", "dnd"}, {"state", "on"}, {"request", 2}}));

    // Answered out of order; settled only after the last.
    EXPECT_EQ(harness.invoke("desktop_action_outcome", outcome(2, true)), success(1, nullptr));
    EXPECT_TRUE(settled.empty());
    EXPECT_EQ(harness.invoke("desktop_action_outcome", outcome(1, false, "No call is ringing.")),
              success(1, nullptr));
    // The finished action leaves no trace; the list holds refusals alone, and an empty list would
    // mean that all was done.
    EXPECT_EQ(settled, (std::vector<ActionOutcome>{{{"No call is ringing."}}}));
    // Each request is answered once.
    EXPECT_EQ(harness.invoke("desktop_action_outcome", outcome(1, true))["ok"], false);

    // Actions from the tray or a notice carry no request number and wait for nothing.
    harness.desktopActions.send({"decline", ""});
    EXPECT_EQ(page.actions.back(), (Json{{"action", "decline"}}));
}

TEST(DesktopActionRelay, RefusesIllFormedOutcomesAndForgetsTheOldestPastItsBound) {
    BridgeHarness harness;
    Page page(harness);
    int settled = 0;
    // Runs one time more than the bound, which pushes out the oldest start.
    for (std::size_t i = 0; i <= DesktopActionRelay::kMaxWaiting; ++i) {
        harness.desktopActions.relay({{"hangup", ""}},
                                     [&settled](const ActionOutcome&) { ++settled; });
    }
    for (const Json& args :
         {outcome(-1, true), outcome(1.5, true), outcome(1e300, true), outcome("2", true),
          Json{{"request", 2}}, Json{{"request", 2}, {"done", false}, {"refusal", 7}}}) {
        EXPECT_EQ(harness.invoke("desktop_action_outcome", args)["ok"], false) << args.dump();
    }
    // Request 1 was forgotten when the 33rd start came; the others still wait.
    EXPECT_EQ(harness.invoke("desktop_action_outcome", outcome(1, true))["ok"], false);
    // Two of the bad answers above named request 2, yet it can still be answered: a rejected
    // answer uses nothing up. The count of 1 also shows that the forgotten start's callback was
    // not run.
    EXPECT_EQ(harness.invoke("desktop_action_outcome", outcome(2, true))["ok"], true);
    EXPECT_EQ(settled, 1);

    // A long refusal is cut.
    ActionOutcome got;
    harness.desktopActions.relay({{"answer", ""}}, [&got](const ActionOutcome& o) { got = o; });
    const std::string longRefusal(1000, 'x');
    harness.invoke("desktop_action_outcome",
                   outcome(page.actions.back()["request"], false, longRefusal.c_str()));
    ASSERT_EQ(got.refusals.size(), 1u);
    EXPECT_EQ(got.refusals[0].size(), DesktopActionRelay::kMaxRefusalBytes);
}

TEST(ActionOutcomeLine, RoundTripsAndReadsOnlyConsistentBoundedAnswers) {
    const ActionOutcome refused{{"No call is ringing.", "Nothing to mute."}};
    EXPECT_EQ(decodeActionOutcome(encodeActionOutcome(refused)), refused);
    EXPECT_EQ(decodeActionOutcome(encodeActionOutcome({})), ActionOutcome{});
    // A terminal never gets a control character from the phone.
    EXPECT_EQ(decodeActionOutcome(R"({"done":false,"refusals":["a\u001b]0;x\u0007b"]})"),
              (ActionOutcome{{"a ]0;x b"}}));
    // The two keys have to agree: done with a refusal, or not done without one, is no answer. Both
    // are required with the right types, and the last text is longer than kMaxOutcomeBytes as a
    // whole.
    for (const std::string& text : std::vector<std::string>{
             "ok", "", "{}", R"({"done":true})", R"({"done":true,"refusals":["x"]})",
             R"({"done":false,"refusals":[]})", R"({"done":"yes","refusals":[]})",
             R"({"done":false,"refusals":[1]})",
             R"({"done":false,"refusals":[")" + std::string(kMaxOutcomeBytes, 'x') + "\"]}"}) {
        EXPECT_EQ(decodeActionOutcome(text), std::nullopt) << text.substr(0, 60);
    }
}

}  // namespace
}  // namespace talvera
