#include "talvera/profile_instance.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace talvera {
namespace {

// A profile whose lock and running phone answer as scripted, try by try.
class ScriptedInstance final : public ProfileInstance {
  public:
    std::vector<bool> lockTaken;   // tryLock's answers in order; false once they run out
    std::vector<bool> phoneTakes;  // handOver's answers in order; false once they run out
    std::vector<std::string> calls;

    bool tryLock() override { return next(lockTaken, "lock"); }
    bool handOver(const std::string& message) override {
        return next(phoneTakes, "hand over " + message);
    }
    void pause(std::chrono::milliseconds duration) override {
        calls.push_back("pause " + std::to_string(duration.count()));
    }
    std::string lockHolder() override { return "process 4242"; }

  private:
    bool next(std::vector<bool>& answers, std::string call) {
        calls.push_back(std::move(call));
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

TEST(ProfileClaim, TheLockDecidesWhoIsThePhone) {
    ScriptedInstance free;
    free.lockTaken = {true};
    EXPECT_EQ(claimProfile(free, "m").value(), InstanceRole::Phone);
    EXPECT_EQ(free.calls, std::vector<std::string>{"lock"});

    ScriptedInstance running;
    running.phoneTakes = {true};
    EXPECT_EQ(claimProfile(running, "m").value(), InstanceRole::HandedOver);
    EXPECT_EQ(running.calls, (std::vector<std::string>{"lock", "hand over m"}));
}

TEST(ProfileClaim, AStalledPhoneIsTriedAgainThenTheStartGivesUpWithoutBecomingOne) {
    ScriptedInstance stalled;
    const auto claim = claimProfile(stalled, "m", {3, std::chrono::milliseconds(500)});
    ASSERT_FALSE(claim.ok());
    EXPECT_EQ(claim.error(),
              "the phone already running on this profile (process 4242) did not take the command "
              "line after 3 tries; nothing else was started. Try again once it responds, or end "
              "that process.");
    EXPECT_EQ(stalled.calls,
              (std::vector<std::string>{"lock", "hand over m", "pause 500", "lock", "hand over m",
                                        "pause 500", "lock", "hand over m"}));

    // It comes back in time, or ends and leaves its lock to the start.
    ScriptedInstance recovering;
    recovering.phoneTakes = {false, true};
    EXPECT_EQ(claimProfile(recovering, "m").value(), InstanceRole::HandedOver);
    ScriptedInstance ended;
    ended.lockTaken = {false, true};
    EXPECT_EQ(claimProfile(ended, "m").value(), InstanceRole::Phone);
}

}  // namespace
}  // namespace talvera
