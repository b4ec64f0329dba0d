// Test doubles of the platform interfaces.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "talvera/autostart.hpp"
#include "talvera/executor.hpp"
#include "talvera/notifier.hpp"
#include "talvera/random_source.hpp"
#include "talvera/secret_store.hpp"
#include "talvera/url_opener.hpp"
#include "talvera/window.hpp"

namespace talvera::testing {

// A window with the three states of the real one. Every operation is recorded by name; an
// operation listed in `failing` fails and changes nothing.
class FakeWindow final : public Window {
  public:
    // Minimized and Hidden are separate because each needs a different operation to bring the
    // window back.
    enum class State { Shown, Minimized, Hidden };

    State state = State::Shown;
    bool focused = false;
    bool onTop = false;
    bool visibilityQueryFails = false;
    // Names must be spelled as they appear in calls, including the argument, as in
    // "setAlwaysOnTop(true)". The visibility query does not look here and has its own flag.
    std::set<std::string> failing;
    std::vector<std::string> calls;

    // A minimized window stays minimized and unfocused although the call succeeds, so code under
    // test must also call unminimize to bring it back.
    Status show() override {
        return act("show", [this] {
            if (state == State::Hidden) state = State::Shown;
            if (state == State::Shown) focused = true;  // showing activates
        });
    }
    // Restores the window without focusing it, and does nothing to a hidden one.
    Status unminimize() override {
        return act("unminimize", [this] {
            if (state == State::Minimized) state = State::Shown;
        });
    }
    // The value is part of the recorded name, so a test can make switching on fail while switching
    // off still works.
    Status setAlwaysOnTop(bool on) override {
        return act(on ? "setAlwaysOnTop(true)" : "setAlwaysOnTop(false)",
                   [this, on] { onTop = on; });
    }
    // On a minimized or hidden window this reports success but gives no focus, so the order of
    // calls shows up in the final state.
    Status setFocus() override {
        return act("setFocus", [this] {
            if (state == State::Shown) focused = true;
        });
    }
    // Hiding forgets that the window was minimized: a later show goes straight to Shown. The onTop
    // flag is kept.
    Status hide() override {
        return act("hide", [this] {
            state = State::Hidden;
            focused = false;
        });
    }
    Status minimize() override {
        return act("minimize", [this] {
            state = State::Minimized;
            focused = false;
        });
    }
    // A minimized window counts as visible; only Hidden does not.
    Result<bool> isVisible() override {
        calls.push_back("isVisible");
        if (visibilityQueryFails) return Result<bool>::failure("query failed");
        return Result<bool>::success(state != State::Hidden);
    }

  private:
    // The name is recorded before the failure check, so calls also lists failed attempts. The
    // effect runs only when the operation is not set to fail.
    template <typename Effect>
    Status act(const std::string& name, Effect effect) {
        calls.push_back(name);
        if (failing.contains(name)) return Status::failure(name + " failed");
        effect();
        return Status::success();
    }
};

class FakeApp final : public App {
  public:
    // Empty until an exit is requested, which tells no request apart from exit code 0. A second
    // request overwrites the first.
    std::optional<int> exitCode;
    void requestExit(int code) override { exitCode = code; }
};

class FakeUrlOpener final : public UrlOpener {
  public:
    std::vector<std::string> opened;
    std::optional<std::string> failure;
    // A refused address is not recorded, so opened lists only successful openings.
    Status open(const std::string& url) override {
        if (failure) return Status::failure(*failure);
        opened.push_back(url);
        return Status::success();
    }
};

// Runs background work at once on the calling thread and keeps what it posts to the main thread
// until runPosted(): the order of a real event loop, without threads.
class InlineExecutor final : public Executor {
  public:
    void runInBackground(std::function<void()> work) override { work(); }
    void postToMain(std::function<void()> task) override { posted_.push_back(std::move(task)); }

    // Each task is moved out and removed before it runs, because it may post further tasks to the
    // same queue. Those run in this call too, after the ones already waiting.
    void runPosted() {
        while (!posted_.empty()) {
            auto task = std::move(posted_.front());
            posted_.pop_front();
            task();
        }
    }

  private:
    std::deque<std::function<void()>> posted_;
};

// Called from background threads, as the real store is.
class FakeSecretStore final : public SecretStore {
  public:
    std::optional<std::string> failure;

    // A failed save leaves the earlier password in place.
    Status save(const std::string& password) override {
        std::lock_guard lock(mutex_);
        if (failure) return Status::failure(*failure);
        stored_ = password;
        return Status::success();
    }
    // Before the first save this succeeds with an empty string.
    Result<std::string> read() override {
        std::lock_guard lock(mutex_);
        if (failure) return Result<std::string>::failure(*failure);
        return Result<std::string>::success(stored_);
    }

  private:
    std::mutex mutex_;
    std::string stored_;
};

class FakeNotifier final : public Notifier {
  public:
    std::vector<std::string> missedCalls;
    std::optional<std::string> failure;
    // Calls done before returning, so a test can check the outcome at once. With a failure set,
    // nothing is recorded.
    void notifyMissedCall(const std::string& caller, std::function<void(Status)> done) override {
        if (failure) return done(Status::failure(*failure));
        missedCalls.push_back(caller);
        done(Status::success());
    }
    // Each notice as "incoming:<name>/<number>", "withdrawn" or "reminder:<name>/<number>".
    std::vector<std::string> notices;
    void notifyIncomingCall(const Caller& caller, std::function<void(Status)> done) override {
        record("incoming:", caller, std::move(done));
    }
    // Has no status to report, so it is recorded even while failure is set.
    void withdrawIncomingCall() override { notices.push_back("withdrawn"); }
    void notifyReminder(const Caller& caller, std::function<void(Status)> done) override {
        record("reminder:", caller, std::move(done));
    }

  private:
    // Shared by the incoming and reminder notices so that both fail and record alike, in one list
    // that also shows their order relative to withdrawals.
    void record(const std::string& kind, const Caller& caller, std::function<void(Status)> done) {
        if (failure) return done(Status::failure(*failure));
        notices.push_back(kind + caller.name + "/" + caller.number);
        done(Status::success());
    }
};

class FakeTray final : public TrayIndicator {
  public:
    // Keeps the whole sequence of statuses, so tests can check intermediate ones as well as the
    // last.
    std::vector<TrayStatus> shown;
    void showStatus(const TrayStatus& status) override { shown.push_back(status); }
};

// The login entry as one flag; a set failure makes every change fail and leaves the flag.
class FakeAutostart final : public Autostart {
  public:
    bool on = false;
    std::optional<std::string> failure;
    bool enabled() const override { return on; }
    Status setEnabled(bool wanted) override {
        if (failure) return Status::failure(*failure);
        on = wanted;
        return Status::success();
    }
};

// Bytes 0, 1, 2, ... from the first fill on, or a failure when one is set.
class CountingRandom final : public RandomSource {
  public:
    std::optional<std::string> failure;
    Status fill(std::span<unsigned char> bytes) override {
        if (failure) return Status::failure(*failure);
        // Counting continues across fills: after a fill of 32 bytes the next starts at 32. After
        // 255 it wraps to 0. A failed fill uses up no values.
        for (unsigned char& byte : bytes) byte = next_++;
        return Status::success();
    }

  private:
    unsigned char next_ = 0;
};

}  // namespace talvera::testing
