// A bridge with every command registered over fakes, and helpers to talk to it as the page does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes.hpp"
#include "talvera/autostart.hpp"
#include "talvera/bridge.hpp"
#include "talvera/certificate_policy.hpp"
#include "talvera/commands.hpp"
#include "talvera/executor.hpp"
#include "talvera/update_fetcher.hpp"
#include "temp_dir.hpp"

namespace talvera::testing {

class BridgeHarness {
  public:
    explicit BridgeHarness(std::string updateBase = "https://127.0.0.1:9", std::string roots = "")
        : fetcher(std::move(updateBase), std::move(roots)) {
        registerCommands(bridge, {executor, fetcher, opener, secrets, policy, autostart, notifier,
                                  tray, desktopActions});
    }

    // Sends one request text and returns the answers it got within the time-out (commands that
    // complete in the background included).
    std::vector<std::string> sendText(std::string_view text, int timeoutMs = 5000) {
        // Shared with the reply, which a command that timed out may still call later.
        auto answers = std::make_shared<std::vector<std::string>>();
        bridge.handle(text, [answers](const std::string& answer) { answers->push_back(answer); });
        executor.runPostedUntil([&answers] { return !answers->empty(); }, timeoutMs);
        return *answers;
    }

    // Sends a request carrying the right key and returns its one answer, parsed.
    Json send(Json request, int timeoutMs = 5000) {
        request["key"] = bridge.key();
        return sendWithoutKey(std::move(request), timeoutMs);
    }

    Json sendWithoutKey(const Json& request, int timeoutMs = 5000) {
        const auto answers = sendText(request.dump(), timeoutMs);
        if (answers.size() != 1) {
            ADD_FAILURE() << answers.size() << " answers to " << request.dump();
            return Json();
        }
        return Json::parse(answers.front());
    }

    Json invoke(std::string_view cmd, Json args = Json::object(), int timeoutMs = 5000) {
        return send({{"id", 1}, {"kind", "invoke"}, {"cmd", cmd}, {"args", std::move(args)}},
                    timeoutMs);
    }

    FakeWindow window;
    FakeUrlOpener opener;
    FakeSecretStore secrets;
    TempDir profile;
    CertificatePolicy policy{profile.path() / "pins.json"};
    FakeAutostart autostart;
    FakeNotifier notifier;
    FakeTray tray;
    UpdateFetcher fetcher;
    ThreadExecutor executor;
    CountingRandom random;
    Bridge bridge{generateBridgeKey(random).value(), window};
    DesktopActionRelay desktopActions{bridge};
};

// {"id":…,"ok":false,"error":text}
inline Json failure(const Json& id, std::string_view error) {
    return {{"id", id}, {"ok", false}, {"error", error}};
}
inline Json success(const Json& id, const Json& value) {
    return {{"id", id}, {"ok", true}, {"value", value}};
}

}  // namespace talvera::testing
