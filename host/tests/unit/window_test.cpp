/*
 * Drives the tray, menu and close handlers with a fake window and checks the state it ends in and
 * the calls it recorded, then checks the tooltip and menu built from a TrayStatus. Each test makes
 * its own fakes, so no state passes between tests. Comparing the recorded calls shows the order of
 * operations and also the attempts that failed, which the final state alone would not reveal.
 */
#include "talvera/window.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fakes.hpp"

namespace talvera {
namespace {

using testing::FakeApp;
using testing::FakeWindow;
using State = FakeWindow::State;
using Kind = TrayEvent::Kind;
using Button = TrayEvent::Button;
using ButtonState = TrayEvent::ButtonState;

// A single click arrives as kLeftPress and kLeftRelease; the handler acts on the release only.
constexpr TrayEvent kLeftPress{Kind::Click, Button::Left, ButtonState::Down};
constexpr TrayEvent kLeftRelease{Kind::Click, Button::Left, ButtonState::Up};
constexpr TrayEvent kLeftDoubleClick{Kind::DoubleClick, Button::Left, ButtonState::Down};

// Sets the state directly instead of calling hide or minimize, so the call list holds only what
// the handler under test does.
FakeWindow windowIn(State state) {
    FakeWindow window;
    window.state = state;
    return window;
}

// One row of the state table: the starting state, the events in order, and the state and focus
// expected after the last of them. The name becomes part of the test's name.
struct TrayCase {
    const char* name;
    State from;
    std::vector<TrayEvent> events;
    State to;
    bool focused;
};

class TrayClicks : public ::testing::TestWithParam<TrayCase> {};

TEST_P(TrayClicks, MoveTheWindowAsTheStateTableSays) {
    const TrayCase& c = GetParam();
    FakeWindow window = windowIn(c.from);
    // All events go to the same window, so each one meets the state left by the one before.
    for (const TrayEvent& event : c.events) handleTrayEvent(event, &window);
    EXPECT_EQ(window.state, c.to);
    EXPECT_EQ(window.focused, c.focused);
}

// A left release toggles the window, and a minimized window counts as visible, so it is hidden. A
// double click holds two releases and therefore ends where it began: Shown goes to Hidden and back
// to Shown with focus, while Hidden goes to Shown and back to Hidden without it.
INSTANTIATE_TEST_SUITE_P(
    StateTable, TrayClicks,
    ::testing::Values(
        TrayCase{
            "ShownLeftClickHides", State::Shown, {kLeftPress, kLeftRelease}, State::Hidden, false},
        TrayCase{"HiddenLeftClickShowsFocused",
                 State::Hidden,
                 {kLeftPress, kLeftRelease},
                 State::Shown,
                 true},
        TrayCase{"MinimizedLeftClickHides", State::Minimized, {kLeftRelease}, State::Hidden, false},
        // A double click reaches the handler as press, release, double-click, release.
        TrayCase{"DoubleClickLeavesShown",
                 State::Shown,
                 {kLeftPress, kLeftRelease, kLeftDoubleClick, kLeftRelease},
                 State::Shown,
                 true},
        TrayCase{"DoubleClickLeavesHidden",
                 State::Hidden,
                 {kLeftPress, kLeftRelease, kLeftDoubleClick, kLeftRelease},
                 State::Hidden,
                 false}),
    [](const auto& info) { return info.param.name; });

TEST(TrayHandler, IgnoresEverythingButTheLeftRelease) {
    // Pairs that differ from the left release in just one part are included: the press, the right
    // and middle release, and a double-click event with the button up. The pointer events name no
    // button at all.
    const std::vector<TrayEvent> ignored = {
        kLeftPress,
        kLeftDoubleClick,
        {Kind::Click, Button::Right, ButtonState::Down},
        {Kind::Click, Button::Right, ButtonState::Up},
        {Kind::Click, Button::Middle, ButtonState::Up},
        {Kind::DoubleClick, Button::Left, ButtonState::Up},
        {Kind::PointerEnter},
        {Kind::PointerMove},
        {Kind::PointerLeave},
    };
    FakeWindow window;
    for (const TrayEvent& event : ignored) handleTrayEvent(event, &window);
    // An empty list also rules out a mere visibility query, which the state check would miss.
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(window.state, State::Shown);
}

TEST(TrayHandler, FailedVisibilityQueryShowsAndFocuses) {
    FakeWindow window = windowIn(State::Hidden);
    // When visibility cannot be determined, the handler takes the path for a hidden window, so the
    // click brings the window up instead of hiding it.
    window.visibilityQueryFails = true;
    handleTrayEvent(kLeftRelease, &window);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"isVisible", "show", "setFocus"}));
    EXPECT_EQ(window.state, State::Shown);
}

TEST(TrayHandler, FailuresAreIgnored) {
    FakeWindow window = windowIn(State::Hidden);
    window.failing = {"show", "setFocus"};
    handleTrayEvent(kLeftRelease, &window);
    // The failed show does not stop the handler: setFocus is still tried, and neither failure
    // reaches the caller.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"isVisible", "show", "setFocus"}));
    EXPECT_EQ(window.state, State::Hidden);
}

TEST(MenuHandler, ShowBringsAHiddenWindowBackFocused) {
    FakeApp app;
    FakeWindow window = windowIn(State::Hidden);
    handleMenuChoice("show", &window, app);
    // No isVisible comes first, unlike with the tray click: this menu entry only shows and does
    // not toggle.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"show", "setFocus"}));
    EXPECT_EQ(window.state, State::Shown);
    EXPECT_TRUE(window.focused);
    EXPECT_FALSE(app.exitCode);
}

TEST(MenuHandler, ShowLeavesAMinimizedWindowMinimized) {
    FakeApp app;
    FakeWindow window = windowIn(State::Minimized);
    handleMenuChoice("show", &window, app);
    // Showing does not restore a minimized window, and the window gains no focus in that state.
    EXPECT_EQ(window.state, State::Minimized);
    EXPECT_FALSE(window.focused);
}

TEST(MenuHandler, ShowTriesFocusEvenWhenShowFails) {
    FakeApp app;
    FakeWindow window = windowIn(State::Hidden);
    window.failing = {"show"};
    handleMenuChoice("show", &window, app);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"show", "setFocus"}));
}

TEST(MenuHandler, QuitRequestsExitZeroAndLeavesTheWindow) {
    FakeApp app;
    FakeWindow window;
    handleMenuChoice("quit", &window, app);
    EXPECT_EQ(app.exitCode, 0);
    // Quitting goes through the app alone; the window is neither hidden nor queried on the way.
    EXPECT_TRUE(window.calls.empty());
}

TEST(MenuHandler, UnknownIdsAndMissingWindowDoNothing) {
    FakeApp app;
    FakeWindow window = windowIn(State::Hidden);
    // Ids are compared exactly: another letter case or a trailing space makes an id unknown.
    for (const char* id : {"", "Show", "QUIT", "hide", "show "}) handleMenuChoice(id, &window, app);
    // A null window is a permitted argument, and the known id "show" then has no effect.
    handleMenuChoice("show", nullptr, app);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_FALSE(app.exitCode);
}

TEST(CloseHandler, HidesTheWindowAndAgainWhenHidden) {
    FakeWindow window;
    // The second argument says whether the desktop has a tray. With one, hide is called on every
    // close request without asking for the current state, so the second request repeats it.
    handleCloseRequest(window, true);
    EXPECT_EQ(window.state, State::Hidden);
    handleCloseRequest(window, true);
    EXPECT_EQ(window.state, State::Hidden);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"hide", "hide"}));
}

TEST(CloseHandler, MinimizesWhenTheDesktopHasNoTray) {
    FakeWindow window;
    // Without a tray there is no icon to bring a hidden window back, so closing minimizes instead.
    handleCloseRequest(window, false);
    EXPECT_EQ(window.state, State::Minimized);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"minimize"}));
}

TEST(CloseHandler, IgnoresAFailedHide) {
    FakeWindow window;
    window.failing = {"hide"};
    handleCloseRequest(window, true);
    // Still Shown means that the failed hide is not followed by a minimize as a substitute.
    EXPECT_EQ(window.state, State::Shown);
}

TEST(TrayStatus, MenuAndTooltipShowDoNotDisturbAndNewVoicemails) {
    struct Case {
        TrayStatus status;
        std::string toolTip;
        std::vector<std::string> labels;
    };
    // The tooltip gets one line for each active item. The voicemail entry exists only for counts
    // above zero and sits just before Quit: 1 gives the singular, 12 the plural, and -3 gives the
    // same result as the default status. The Do Not Disturb entry is present even when off, but
    // the tooltip mentions it only when on.
    const std::vector<Case> cases = {
        {{}, "Talvera Phone", {"Show Talvera Phone", "Do Not Disturb", "Quit Application"}},
        {{.doNotDisturb = true},
         "Talvera Phone\nDo Not Disturb",
         {"Show Talvera Phone", "Do Not Disturb", "Quit Application"}},
        {{.newVoicemails = 1},
         "Talvera Phone\n1 New Voicemail",
         {"Show Talvera Phone", "Do Not Disturb", "1 New Voicemail", "Quit Application"}},
        {{.doNotDisturb = true, .newVoicemails = 12},
         "Talvera Phone\nDo Not Disturb\n12 New Voicemails",
         {"Show Talvera Phone", "Do Not Disturb", "12 New Voicemails", "Quit Application"}},
        // An unknown or impossible count is no count.
        {{.newVoicemails = -3},
         "Talvera Phone",
         {"Show Talvera Phone", "Do Not Disturb", "Quit Application"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trayToolTip(c.status), c.toolTip);
        const std::vector<MenuEntry> menu = trayMenu(c.status);
        std::vector<std::string> labels;
        for (const MenuEntry& entry : menu) labels.push_back(entry.label);
        // The tooltip is added to the message to tell which case failed.
        EXPECT_EQ(labels, c.labels) << c.toolTip;
        // The check item follows the state; the voicemail line only tells, it cannot be chosen.
        EXPECT_EQ(menu[1], (MenuEntry{.id = kMenuDoNotDisturb,
                                      .label = "Do Not Disturb",
                                      .checkable = true,
                                      .checked = c.status.doNotDisturb}));
        for (const MenuEntry& entry : menu) EXPECT_EQ(entry.enabled, entry.id != kMenuVoicemail);
        // Show stays first and Quit last whether or not the voicemail entry is between them, which
        // also keeps the check item at index 1.
        EXPECT_EQ(menu.front().id, kMenuShow);
        EXPECT_EQ(menu.back().id, kMenuQuit);
    }
    // The choice is the opposite of the current state, the value to switch to: off gives "on".
    EXPECT_EQ(doNotDisturbChoice({.doNotDisturb = false}), "on");
    EXPECT_EQ(doNotDisturbChoice({.doNotDisturb = true}), "off");
}

}  // namespace
}  // namespace talvera
