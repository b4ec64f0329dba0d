/*
 * Runs the directory commands through a real Bridge against a fake directory and checks both what
 * the page is told and what request the directory would get. A command is sent as JSON, any search
 * it needs runs on another thread, and the answer comes back while the test lets the executor run
 * its posted work. The fixture's policy and password store supply the pin and the bind password,
 * so tests can follow a saved value into the next request.
 */
#include "talvera/directory_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes.hpp"
#include "temp_dir.hpp"

namespace talvera {
namespace {

using testing::FakeSecretStore;

// Answers every search with `outcome`; a search whose filter mentions "slow" runs until it is
// cancelled.
class FakeDirectory final : public DirectoryClient {
  public:
    DirectoryOutcome search(const DirectoryRequest& request,
                            const std::function<bool()>& cancelled) override {
        {
            // Held just for this step: a slow search that kept the lock while waiting would block
            // answer, requests and the newer search that is meant to cancel it.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        if (request.filter.find("slow") != std::string::npos) {
            while (!cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::lock_guard lock(mutex_);
            // Counted after the wait ends, so the test can tell that the search really stopped and
            // not just that its command was answered.
            ++cancelledSearches_;
            return DirectoryAnswer{};
        }
        std::lock_guard lock(mutex_);
        return outcome_;
    }

    void answer(DirectoryOutcome outcome) {
        std::lock_guard lock(mutex_);
        outcome_ = std::move(outcome);
    }
    std::vector<DirectoryRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int cancelledSearches() {
        std::lock_guard lock(mutex_);
        return cancelledSearches_;
    }

  private:
    std::mutex mutex_;
    DirectoryOutcome outcome_ = DirectoryAnswer{};
    std::vector<DirectoryRequest> requests_;
    int cancelledSearches_ = 0;
};

// Complete settings that pass the checks, with no bind DN and so no need for a password. Tests
// override keys of it.
const Json kConfig = {{"url", "ldaps://directory.example"},
                      {"startTls", false},
                      {"baseDn", "dc=example,dc=com"},
                      {"bindDn", ""},
                      {"filter", kDefaultDirectoryFilter},
                      {"nameAttribute", "cn"},
                      {"numberAttributes", {"telephoneNumber", "mobile"}}};

// update replaces whole top-level keys, so a changed numberAttributes takes the place of the list
// and is not merged into it.
Json withConfig(Json args, const Json& changes = Json::object()) {
    Json config = kConfig;
    config.update(changes);
    args["config"] = std::move(config);
    return args;
}

const DirectoryEntry kAnna = {{"cn", {"Anna Petrov"}},
                              {"telephoneNumber", {"+1 212 550 0042"}},
                              {"mobile", {"+1 917 744 8864"}},
                              {"title", {"Sales Engineer"}}};
const DirectoryEntry kRosa = {{"cn", {"Rosa Baresi"}}, {"telephoneNumber", {"2010"}}};

class DirectoryCommandsTest : public ::testing::Test {
  protected:
    DirectoryCommandsTest() {
        registerDirectoryCommands(bridge, {executor, directory, passwords, policy});
    }

    // Sends the command without waiting; its answers (parsed) are collected in `answers`.
    void start(std::string_view cmd, Json args, int id) {
        const Json request = {
            {"key", bridge.key()}, {"id", id}, {"kind", "invoke"}, {"cmd", cmd}, {"args", args}};
        bridge.handle(request.dump(),
                      [this](const std::string& text) { answers.push_back(Json::parse(text)); });
    }

    bool waitForAnswers(std::size_t count) {
        return executor.runPostedUntil([&] { return answers.size() >= count; }, 5000);
    }

    // Runs one command to its answer; gives the value, or the failure text.
    Json invoke(std::string_view cmd, Json args) {
        // Answers of earlier commands would otherwise be taken for this one's.
        answers.clear();
        start(cmd, std::move(args), 1);
        // Comes back as text, so a comparison fails with a readable message instead of front()
        // being called on an empty list.
        if (!waitForAnswers(1)) return "no answer";
        const Json answer = answers.front();
        return answer.at("ok").get<bool>() ? answer.at("value") : answer.at("error");
    }

    // Members are destroyed in reverse order, so the bridge and then the executor go before the
    // directory the commands search. policy likewise needs profile, and bridge needs random and
    // window, to be declared above it.
    FakeDirectory directory;
    FakeSecretStore passwords;
    testing::TempDir profile;
    CertificatePolicy policy{profile.path() / "pins.json"};
    ThreadExecutor executor;
    testing::FakeWindow window;
    testing::CountingRandom random;
    Bridge bridge{generateBridgeKey(random).value(), window};
    std::vector<Json> answers;
};

TEST_F(DirectoryCommandsTest, SearchSendsTheEscapedQueryAndGivesPeople) {
    // The middle entry has neither a name nor a number and is left out, so three entries give two
    // people.
    directory.answer(DirectoryAnswer{{kAnna, {{"sn", {}}}, kRosa}, true});
    EXPECT_EQ(
        invoke("search_directory", withConfig({{"query", "  an*  "}, {"limit", 500}})),
        (Json{{"status", "ok"},
              {"people",
               {{{"name", "Anna Petrov"},
                 {"numbers",
                  {{{"number", "+1 212 550 0042"}, {"kind", "work"}},
                   {{"number", "+1 917 744 8864"}, {"kind", "mobile"}}}},
                 {"title", "Sales Engineer"}},
                {{"name", "Rosa Baresi"}, {"numbers", {{{"number", "2010"}, {"kind", "work"}}}}}}},
              {"truncated", true}}));
    const auto requests = directory.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The query is trimmed to "an*" before it goes into the filter.
    EXPECT_EQ(requests[0].filter, fillFilter(kDefaultDirectoryFilter, "an*"));
    EXPECT_EQ(requests[0].server,
              (DirectoryServer{"directory.example", 636, DirectoryServer::Security::Tls}));
    EXPECT_EQ(requests[0].baseDn, "dc=example,dc=com");
    // The page asked for 500; the limit is capped.
    EXPECT_EQ(requests[0].sizeLimit, kMaxDirectoryResults);
    EXPECT_EQ(requests[0].timeout, kDirectorySearchTimeout);
    EXPECT_EQ(requests[0].password, "");

    // A blank query asks nothing.
    EXPECT_EQ(invoke("search_directory", withConfig({{"query", " \t"}, {"limit", 10}})),
              (Json{{"status", "ok"}, {"people", Json::array()}, {"truncated", false}}));
    EXPECT_EQ(directory.requests().size(), 1u);
}

TEST_F(DirectoryCommandsTest, ANewerSearchCancelsTheOneRunningButNoLookup) {
    directory.answer(DirectoryAnswer{{kRosa}, false});
    // The fake holds this search until it is cancelled, so it cannot finish before the newer one
    // comes.
    start("search_directory", withConfig({{"query", "slow"}, {"limit", 10}}), 1);
    start("lookup_directory_caller", withConfig({{"number", "slow"}}), 2);  // no digits: no search
    start("search_directory", withConfig({{"query", "ros"}, {"limit", 10}}), 3);
    ASSERT_TRUE(waitForAnswers(3));
    ASSERT_EQ(answers.size(), 3u);
    std::map<int, Json> byId;
    // The answers may come in any order, so they are told apart by id.
    for (const Json& answer : answers) byId[answer.at("id").get<int>()] = answer.at("value");
    EXPECT_EQ(byId[1], (Json{{"status", "cancelled"}}));
    EXPECT_EQ(byId[2], (Json{{"status", "ok"}, {"person", nullptr}}));
    EXPECT_EQ(byId[3].at("people").size(), 1u);
    // The cancelled search was told to stop, and its late outcome is not answered again.
    executor.runPostedUntil([&] { return directory.cancelledSearches() == 1; }, 5000);
    EXPECT_EQ(directory.cancelledSearches(), 1);
    // The condition is never met, so this goes on running posted work for the whole wait; a second
    // answer to the cancelled search would show up as a fourth.
    executor.runPostedUntil([] { return false; }, 100);
    EXPECT_EQ(answers.size(), 3u);
}

TEST_F(DirectoryCommandsTest, SettingsAreCheckedBeforeAnySearch) {
    // Arguments of the wrong shape fail the command itself with an error text. Settings that are
    // well formed but unusable give a normal answer with status failed, as in the loop below.
    EXPECT_EQ(invoke("search_directory", {{"query", "a"}}),
              "invalid args `config` for command `search_directory`: key 'config' not found");
    EXPECT_EQ(invoke("test_directory", withConfig({}, {{"numberAttributes", "mobile"}})),
              "invalid args `numberAttributes` for command `test_directory`: type must be array, "
              "but is string");
    EXPECT_EQ(invoke("lookup_directory_caller", withConfig({{"number", 2010}})),
              "invalid args `number` for command `lookup_directory_caller`: type must be string, "
              "but is number");
    const std::vector<Json> unusable = {
        {{"url", "https://directory.example"}},
        {{"baseDn", ""}},
        {{"url", "ldap://directory.example"}, {"bindDn", "cn=phone"}},
        {{"filter", "cn=*{query}*"}},
    };
    for (const Json& change : unusable) {
        const Json answer = invoke("search_directory", withConfig({{"query", "a"}}, change));
        EXPECT_EQ(answer.at("status"), "failed") << change;
        EXPECT_EQ(answer.at("problem"), "invalid-config") << change;
        EXPECT_FALSE(answer.at("detail").get<std::string>().empty()) << change;
    }
    EXPECT_TRUE(directory.requests().empty());
}

TEST_F(DirectoryCommandsTest, TheBindPasswordComesFromItsOwnEntryOnly) {
    const Json bound = {{"bindDn", "cn=phone,dc=example,dc=com"}};
    EXPECT_EQ(invoke("test_directory", withConfig({}, bound)),
              (Json{{"status", "failed"},
                    {"problem", "credentials"},
                    {"detail",
                     "No password is saved for the bind DN: enter it in Settings > Directory."}}));
    EXPECT_TRUE(directory.requests().empty());

    EXPECT_EQ(invoke("save_directory_password", {{"password", "s3cret"}}), nullptr);
    directory.answer(DirectoryAnswer{{kAnna, kRosa}, false});
    const Json answer = invoke("test_directory", withConfig({}, bound));
    EXPECT_EQ(answer, (Json{{"status", "ok"},
                            {"detail",
                             "Connected as cn=phone,dc=example,dc=com; 2 entries under "
                             "dc=example,dc=com."}}));
    EXPECT_EQ(answer.dump().find("s3cret"), std::string::npos);
    ASSERT_EQ(directory.requests().size(), 1u);
    EXPECT_EQ(directory.requests()[0].password, "s3cret");
    EXPECT_EQ(directory.requests()[0].bindDn, "cn=phone,dc=example,dc=com");

    // A store that fails is told apart from one without a password, which gave credentials above.
    passwords.failure = "no secret service is reachable";
    EXPECT_EQ(invoke("test_directory", withConfig({}, bound)).at("problem"), "other");
}

TEST_F(DirectoryCommandsTest, AnUntrustedCertificateIsAskedAboutThenPinned) {
    const std::string presented(64, 'd');
    // The failure carries the fingerprint, but the page's answer leaves it out; the policy keeps
    // it under host and port 636 for takeRefusal.
    directory.answer(DirectoryFailure{DirectoryProblem::Certificate, "not trusted", presented});
    EXPECT_EQ(invoke("search_directory", withConfig({{"query", "ann"}})),
              (Json{{"status", "failed"}, {"problem", "certificate"}, {"detail", "not trusted"}}));
    // Kept for the page's question (certificate_refusal), as the PBX's certificates are.
    const auto taken = policy.takeRefusal({"directory.example", 636});
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->fingerprint, presented);
    // trust works here because the refusal was taken just before; the pin then goes along with the
    // next search.
    ASSERT_TRUE(policy.trust({"directory.example", 636}, presented));

    directory.answer(DirectoryAnswer{{kAnna}, false});
    EXPECT_EQ(invoke("search_directory", withConfig({{"query", "ann"}})).at("status"), "ok");
    EXPECT_EQ(directory.requests().back().pinnedFingerprint, presented);
    // Plain ldap:// has no certificate to pin.
    invoke("search_directory",
           withConfig({{"query", "ann"}}, {{"url", "ldap://directory.example:636"}}));
    // Host and port are the pinned ones, so the scheme alone keeps the pin out of the request.
    EXPECT_EQ(directory.requests().back().pinnedFingerprint, std::nullopt);
}

TEST_F(DirectoryCommandsTest, CallerLookupNamesOnlyTheSameNumber) {
    // Ends in 2010 and comes first, so a comparison of the last digits would name the wrong
    // person.
    const DirectoryEntry longNumber = {{"cn", {"Desk 2010"}},
                                       {"telephoneNumber", {"+1 212 550 2010"}}};
    directory.answer(DirectoryAnswer{{longNumber, kRosa}, false});
    EXPECT_EQ(
        invoke("lookup_directory_caller", withConfig({{"number", "2010"}})),
        (Json{{"status", "ok"},
              {"person",
               {{"name", "Rosa Baresi"}, {"numbers", {{{"number", "2010"}, {"kind", "work"}}}}}}}));
    const auto request = directory.requests().back();
    // Built from numberAttributes, one term for each, and not from the configured filter.
    EXPECT_EQ(request.filter, "(|(telephoneNumber=2010)(mobile=2010))");
    EXPECT_EQ(request.timeout, kCallerLookupTimeout);

    directory.answer(DirectoryAnswer{{longNumber}, false});
    EXPECT_EQ(invoke("lookup_directory_caller", withConfig({{"number", "2010"}})),
              (Json{{"status", "ok"}, {"person", nullptr}}));
    // A failed search is reported as such and not as a number nobody has.
    directory.answer(DirectoryFailure{DirectoryProblem::Unreachable, "cannot be reached", {}});
    EXPECT_EQ(
        invoke("lookup_directory_caller", withConfig({{"number", "+12125502010"}})),
        (Json{{"status", "failed"}, {"problem", "unreachable"}, {"detail", "cannot be reached"}}));
}

}  // namespace
}  // namespace talvera
