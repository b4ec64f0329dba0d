/*
 * Sends JSON requests to a bridge built over fakes and checks both the answers and what the fakes
 * recorded, so that a refusal also has to leave no trace. Each harness test builds its own
 * BridgeHarness; send and invoke add the right key, while sendWithoutKey and sendText carry wrong
 * keys and malformed texts. Silence can be seen only by waiting, so tests that expect it pass a
 * short time-out. Events travel the other way: emitEvent queues them until a listen request with
 * the key arrives, and its reply then carries them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "bridge_harness.hpp"

namespace talvera {
namespace {

using testing::BridgeHarness;
using testing::failure;
using testing::success;

// Both request constants leave out the key and are otherwise valid, so in the key tests a refusal
// can come from the key alone. Tests that change them work on copies.
const Json kOpenUrl = {{"id", 3},
                       {"kind", "invoke"},
                       {"cmd", "open_url"},
                       {"args", {{"url", "https://example.test/"}}}};
const Json kShow = {{"id", 4}, {"kind", "window"}, {"label", "main"}, {"op", "show"}};

TEST(BridgeKey, RequestsWithoutTheRightKeyAreRefusedBeforeAnythingRuns) {
    BridgeHarness harness;
    harness.window.state = testing::FakeWindow::State::Hidden;
    std::string otherKey = harness.bridge.key();
    // Swaps the first character for another hex digit, so length and alphabet stay right and just
    // the value is wrong: a key that starts with 0 now starts with 1, and any other key starts
    // with 0.
    otherKey[0] = otherKey[0] == '0' ? '1' : '0';
    std::string upperKey = harness.bridge.key();
    std::transform(upperKey.begin(), upperKey.end(), upperKey.begin(), ::toupper);

    // Besides wrong texts, the list has a number and an array around the right key: a key of
    // another type must get the same refusal, not a type error from the JSON code.
    const std::vector<Json> wrongKeys = {Json(),  // missing
                                         "",
                                         otherKey,
                                         harness.bridge.key() + "0",
                                         harness.bridge.key().substr(1),
                                         42,
                                         Json::array({harness.bridge.key()})};
    for (const Json& key : wrongKeys) {
        // Taken by value, so the key is set on a copy and the shared constants stay without one.
        for (Json request : {kOpenUrl, kShow}) {
            if (!key.is_null()) request["key"] = key;
            EXPECT_EQ(harness.sendWithoutKey(request), failure(request["id"], "invalid bridge key"))
                << request.dump();
        }
    }
    // A key made of digits alone has no separate upper-case form and would be accepted, so the
    // check is skipped when both texts are equal.
    if (upperKey != harness.bridge.key()) {
        Json request = kOpenUrl;
        request["key"] = upperKey;
        EXPECT_EQ(harness.sendWithoutKey(request), failure(3, "invalid bridge key"));
    }
    // The answers alone would not show a command that ran first and was refused afterwards.
    EXPECT_TRUE(harness.opener.opened.empty());
    EXPECT_TRUE(harness.window.calls.empty());
}

TEST(BridgeKey, TextsThatAreNotJsonObjectsGetNoAnswer) {
    BridgeHarness harness;
    const std::string validArray = "[" + Json(kShow).dump() + "]";
    const std::vector<std::string> texts = {"",     "not json",  "42",      "\"show\"",
                                            "null", "{\"id\":1", validArray};
    for (const std::string& text : texts) {
        // Each text uses up its whole wait, since no answer ends it early. With the default of
        // five seconds the seven texts would take 35 seconds.
        EXPECT_TRUE(harness.sendText(text, 50).empty()) << text;
    }
    EXPECT_TRUE(harness.window.calls.empty());
}

TEST(BridgeKey, ThirtyTwoRandomBytesAsHexOrTheSourcesFailure) {
    testing::CountingRandom random;
    const auto key = generateBridgeKey(random);
    ASSERT_TRUE(key.ok()) << key.error();
    // The fake source counts up from 0, so 32 bytes become 00 to 1f: 64 lower-case digits, with
    // the leading zero of small bytes kept.
    EXPECT_EQ(key.value(), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    EXPECT_NE(generateBridgeKey(random).value(), key.value());  // fresh bytes each time
    // A source that fails must yield an error and no key, with the source's own reason after the
    // bridge's words.
    random.failure = "getrandom failed: Function not implemented";
    const auto failed = generateBridgeKey(random);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(),
              "no random bytes for the bridge key: getrandom failed: Function not implemented");
}

// The unequal pairs differ in the last character, in the first, or in length. For abc and abcd, a
// comparison that stopped at the end of the shorter text would wrongly report a match.
TEST(BridgeKey, ConstantTimeEqualsComparesWholeTexts) {
    EXPECT_TRUE(constantTimeEquals("", ""));
    EXPECT_TRUE(constantTimeEquals("abc", "abc"));
    EXPECT_FALSE(constantTimeEquals("abc", "abd"));
    EXPECT_FALSE(constantTimeEquals("abc", "xbc"));
    EXPECT_FALSE(constantTimeEquals("abc", "abcd"));
    EXPECT_FALSE(constantTimeEquals("abc", ""));
}

TEST(BridgeCommands, UnknownNamesAreNotFoundComparedExactly) {
    BridgeHarness harness;
    // Two names are near misses of open_url, one by a capital and one by a trailing space. A
    // lookup that trimmed or ignored case would find the command and answer with an argument error
    // instead.
    for (const char* name :
         {"fetch_update_Manifest", "FETCH_UPDATE_MANIFEST", "open_url ", "Open_url", "hide", ""}) {
        EXPECT_EQ(harness.invoke(name), failure(1, std::string("Command ") + name + " not found"));
    }
    EXPECT_TRUE(harness.opener.opened.empty());
}

TEST(BridgeCommands, AnswersAreAsciiJsonWhateverTheTextHolds) {
    BridgeHarness harness;
    // The unknown name returns inside the error text, which makes it a handy way to push awkward
    // characters through an answer. The newline, U+2028 and the two-byte letter at the end must
    // leave as escapes, and parsing must give the same name back.
    const std::string name = "a\"b\\c\n\u2028</script>\xc3\xa9";
    const auto answers = harness.sendText(
        Json{{"key", harness.bridge.key()}, {"id", "x"}, {"kind", "invoke"}, {"cmd", name}}.dump());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(std::all_of(answers[0].begin(), answers[0].end(), [](unsigned char c) {
        return c >= 0x20 && c < 0x7f;
    })) << answers[0];
    EXPECT_EQ(Json::parse(answers[0]), failure("x", "Command " + name + " not found"));
}

TEST(BridgeCommands, OpenUrlNeedsAStringUrl) {
    BridgeHarness harness;
    const std::string prefix = "invalid args `url` for command `open_url`: ";
    EXPECT_EQ(harness.invoke("open_url"), failure(1, prefix + "key 'url' not found"));
    EXPECT_EQ(harness.invoke("open_url", {{"href", "https://example.test/"}}),
              failure(1, prefix + "key 'url' not found"));
    EXPECT_EQ(harness.invoke("open_url", {{"url", 5}}),
              failure(1, prefix + "type must be string, but is number"));
    EXPECT_EQ(harness.invoke("open_url", {{"url", nullptr}}),
              failure(1, prefix + "type must be string, but is null"));
    // With an array in place of the arguments object just the prefix is compared, which leaves the
    // wording of the rest free.
    const Json notObject = harness.invoke("open_url", Json::array({"https://example.test/"}));
    EXPECT_TRUE(notObject["error"].get<std::string>().starts_with(prefix)) << notObject;
    EXPECT_TRUE(harness.opener.opened.empty());
}

TEST(BridgeCommands, AnswerEchoesTheRequestId) {
    BridgeHarness harness;
    // The page matches answers to requests by id, so a number, a text or a fraction has to come
    // back with its type and value unchanged.
    for (const Json& id : {Json(7), Json("req-7"), Json(2.5)}) {
        Json request = kOpenUrl;
        request["id"] = id;
        EXPECT_EQ(harness.send(request), success(id, nullptr));
    }
    // A missing id does not stop the command: it runs, and the answer carries null in the id's
    // place.
    Json withoutId = kOpenUrl;
    withoutId.erase("id");
    EXPECT_EQ(harness.send(withoutId), success(nullptr, nullptr));
}

TEST(BridgeCommands, SecretStoreRoundTrip) {
    BridgeHarness harness;
    // Before anything is saved, reading succeeds with an empty text and does not count as a
    // failure.
    EXPECT_EQ(harness.invoke("read_sip_password"), success(1, ""));
    // Non-ASCII letters, quotes and a backslash have to survive the way into the store and back
    // out through the escaped answer.
    const std::string password = "p\xc3\xa4ss \"w\xc3\xb6rd\" \\ 1";
    EXPECT_EQ(harness.invoke("save_sip_password", {{"password", password}}), success(1, nullptr));
    EXPECT_EQ(harness.invoke("read_sip_password"), success(1, password));
}

TEST(BridgeCommands, SecretStoreFailuresAndBadArguments) {
    BridgeHarness harness;
    EXPECT_EQ(harness.invoke("save_sip_password", {{"password", 1234}}),
              failure(1,
                      "invalid args `password` for command `save_sip_password`: type must be "
                      "string, but is number"));
    // From here on the fake store refuses both saving and reading, and its text must reach the
    // page word for word, without a prefix.
    harness.secrets.failure = "no secret service is reachable";
    EXPECT_EQ(harness.invoke("save_sip_password", {{"password", "x"}}),
              failure(1, "no secret service is reachable"));
    EXPECT_EQ(harness.invoke("read_sip_password"), failure(1, "no secret service is reachable"));
}

TEST(BridgeCommands, CertificateRefusalIsShownOnceAndTrustedOnlyAsShown) {
    BridgeHarness harness;
    const std::string seen(64, 'c');
    // The capitals are deliberate input: the refusal below is recorded for pbx.example, so the url
    // must be lower-cased before the lookup for the two to meet.
    const std::string url = "wss://PBX.example:8089/ws";
    EXPECT_EQ(harness.invoke("certificate_refusal", {{"url", url}}), success(1, nullptr));
    // Trust needs an earlier refusal of that same fingerprint at that host and port, so a page
    // cannot pin a certificate that never turned up.
    EXPECT_EQ(harness.invoke("trust_certificate", {{"url", url}, {"fingerprint", seen}}),
              failure(1, "no such certificate was refused at pbx.example:8089"));

    // For a certificate that is not pinned this returns false and also records the refusal, which
    // the next request reads out.
    ASSERT_FALSE(harness.policy.allowUntrusted("pbx.example", 8089, seen));
    EXPECT_EQ(harness.invoke("certificate_refusal", {{"url", url}}),
              success(1, Json{{"host", "pbx.example"},
                              {"port", 8089},
                              {"fingerprint", seen},
                              {"pinnedFingerprint", nullptr}}));
    // Reading takes the notice away, so the second read gives null. The certificate can still be
    // trusted afterwards, as the next request shows.
    EXPECT_EQ(harness.invoke("certificate_refusal", {{"url", url}}), success(1, nullptr));
    EXPECT_EQ(harness.invoke("trust_certificate", {{"url", url}, {"fingerprint", seen}}),
              success(1, nullptr));
    // The same call that returned false above now returns true, because the fingerprint has been
    // pinned in between.
    EXPECT_TRUE(harness.policy.allowUntrusted("pbx.example", 8089, seen));
}

TEST(BridgeCommands, CertificateCommandsCheckTheirArguments) {
    BridgeHarness harness;
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"url", "ftp://pbx.example/"}},
         "invalid args `url` for command `certificate_refusal`: not a server address: "
         "ftp://pbx.example/"},
        {Json::object(),
         "invalid args `url` for command `certificate_refusal`: key 'url' not found"},
    };
    for (const auto& [args, text] : cases) {
        EXPECT_EQ(harness.invoke("certificate_refusal", args), failure(1, text)) << args.dump();
    }
    // The address draws no complaint here; the missing fingerprint is what gets reported.
    EXPECT_EQ(harness.invoke("trust_certificate", {{"url", "https://pbx.example/"}}),
              failure(1,
                      "invalid args `fingerprint` for command `trust_certificate`: key "
                      "'fingerprint' not found"));
}

// `depth` arrays, one inside the other: "[[…]]". Written as text, since a value this deep is
// what the bridge must never build.
std::string nestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }
// `depth` objects, one inside the other: {"a":{"a":…1…}}.
std::string nestedObjects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{\"a\":";
    return text + "1" + std::string(depth, '}');
}

TEST(BridgeLimits, DeeplyNestedRequestsAreRefusedAndNothingRuns) {
    BridgeHarness harness;
    const std::string key = "\"key\":" + Json(harness.bridge.key()).dump();
    const std::string show = "\"kind\":\"window\",\"label\":\"main\",\"op\":\"show\"";
    const std::string deep = nestedArrays(30'000);  // still within the size bound
    // This makes 200,000 characters, far past the bound of 65,536, while the 30,000 levels above
    // make 60,000 and leave room for the rest of the request.
    const std::string deepest = nestedArrays(100'000);
    const std::string tooDeep = "request nested deeper than 32 levels";
    const std::string tooLarge = "request larger than 65536 bytes";
    // Each text is paired with the answers it must get, where an empty list means silence. A too
    // deep id cannot be echoed, and of two ids the later one counts, so the 7 before a deep id
    // earns no answer. A deep key is reported as too deep, so depth is judged before the key. The
    // last text breaks both limits and gets the size message, with its id still read from the part
    // within the bound.
    const std::vector<std::pair<std::string, std::vector<Json>>> cases = {
        // No id to answer to.
        {"{\"id\":" + deepest + "}", {}},
        {"{" + key + ",\"id\":" + deep + "," + show + "}", {}},
        {"{" + key + ",\"id\":7,\"id\":" + deep + "," + show + "}", {}},
        {deep, {}},
        {"{\"id\":7," + key + "," + show + ",\"args\":" + deep, {}},  // not JSON
        // Answered, wherever the deep value sits and whether or not the key is right.
        {"{" + key + ",\"id\":7," + show + ",\"args\":" + deep + "}", {failure(7, tooDeep)}},
        {"{\"args\":" + deep + "," + key + ",\"id\":\"late\"," + show + "}",
         {failure("late", tooDeep)}},
        {"{" + key + ",\"id\":8,\"kind\":" + nestedObjects(10'000) + "}", {failure(8, tooDeep)}},
        {"{\"id\":9,\"key\":" + deep + "," + show + "}", {failure(9, tooDeep)}},
        {"{" + key + ",\"id\":10," + show + ",\"args\":" + deepest + "}", {failure(10, tooLarge)}},
    };
    for (const auto& [text, expected] : cases) {
        std::vector<Json> answers;
        for (const std::string& answer : harness.sendText(text, 50)) {
            answers.push_back(Json::parse(answer));
        }
        EXPECT_EQ(answers, expected) << text.substr(0, 120);
    }
    EXPECT_TRUE(harness.window.calls.empty());
    // An ordinary request still works after all the refusals, so none of them left the bridge in a
    // bad state.
    EXPECT_EQ(harness.send(kShow), success(4, nullptr));
}

TEST(BridgeLimits, RequestsUpToTheDepthLimitWork) {
    BridgeHarness harness;
    const std::string prefix = "{\"key\":" + Json(harness.bridge.key()).dump() +
                               ",\"kind\":\"invoke\",\"cmd\":\"open_url\",";
    const std::string url = "\"url\":\"https://example.test/\"";
    constexpr int kLimit = Bridge::kMaxRequestDepth;
    // Tests both sides of the limit: with a limit of 32, the rounds use depths 32 and 33.
    for (const int depth : {kLimit, kLimit + 1}) {
        const bool within = depth <= kLimit;
        // The request itself is one level; the id adds the rest.
        const std::string id = nestedArrays(depth - 1);
        // At depth 32 the id is 31 arrays inside the request object, and it is echoed in full. At
        // 33 the id itself is what goes too deep, so there is nothing to answer to and the short
        // wait runs out.
        const auto idAnswers =
            harness.sendText(prefix + "\"id\":" + id + ",\"args\":{" + url + "}}", 50);
        EXPECT_EQ(idAnswers.size(), within ? 1u : 0u) << depth;
        if (within && idAnswers.size() == 1) {
            EXPECT_EQ(Json::parse(idAnswers[0]), success(Json::parse(id), nullptr));
        }
        // The request and its arguments are two levels; a member of the arguments adds the rest.
        const auto argsAnswer = harness.sendText(prefix + "\"id\":2,\"args\":{" + url +
                                                 ",\"extra\":" + nestedArrays(depth - 2) + "}}");
        ASSERT_EQ(argsAnswer.size(), 1u) << depth;
        // Here the id is a plain 2, so the request that is too deep gets an error where the one
        // above got silence.
        EXPECT_EQ(
            Json::parse(argsAnswer[0]),
            within ? success(2, nullptr) : failure(2, "request nested deeper than 32 levels"));
    }
    // Four requests were sent, and the two at the limit opened the address: one with the deep id,
    // one with the deep argument.
    EXPECT_EQ(harness.opener.opened.size(), 2u);
}

TEST(BridgeLimits, RequestsUpToTheSizeLimitWork) {
    BridgeHarness harness;
    const std::string start =
        "{\"key\":" + Json(harness.bridge.key()).dump() +
        ",\"id\":3,\"kind\":\"invoke\",\"cmd\":\"open_url\",\"args\":{\"url\":\"";
    const std::string end = "\"}}";
    const std::string base = "https://example.test/?q=";
    // The padding fills what the bound leaves after the other three pieces, so the whole text is
    // exactly 65,536 bytes. The extra letter in the second request below makes it 65,537.
    const std::string url =
        base + std::string(Bridge::kMaxRequestBytes - start.size() - base.size() - end.size(), 'a');
    ASSERT_EQ((start + url + end).size(), Bridge::kMaxRequestBytes);
    // If no answer came, at throws and fails the test, where an unchecked index would read past
    // the end of an empty vector.
    EXPECT_EQ(Json::parse(harness.sendText(start + url + end).at(0)), success(3, nullptr));
    EXPECT_EQ(Json::parse(harness.sendText(start + url + "a" + end).at(0)),
              failure(3, "request larger than 65536 bytes"));
    // Only the bound is read: an id past it is not seen.
    const std::string late =
        "{\"args\":\"" + std::string(Bridge::kMaxRequestBytes, 'a') + "\",\"id\":4}";
    EXPECT_TRUE(harness.sendText(late, 50).empty());
    EXPECT_EQ(harness.opener.opened, std::vector<std::string>{url});
}

TEST(BridgeCommands, AutostartSwitchesTheLoginEntry) {
    BridgeHarness harness;
    EXPECT_EQ(harness.invoke("get_autostart"), success(1, false));
    EXPECT_EQ(harness.invoke("set_autostart", {{"enabled", true}}), success(1, nullptr));
    EXPECT_EQ(harness.invoke("get_autostart"), success(1, true));
    // The text no must not be taken for false: the request fails and the entry stays switched on.
    EXPECT_EQ(harness.invoke("set_autostart", {{"enabled", "no"}})["ok"], false);
    EXPECT_TRUE(harness.autostart.on);
    harness.autostart.failure = "the program's path cannot be written";
    EXPECT_EQ(harness.invoke("set_autostart", {{"enabled", false}}),
              failure(1, "the program's path cannot be written"));
    // Clearing the fake's failure lets the same request succeed, so the refusal before it was not
    // remembered.
    harness.autostart.failure.reset();
    EXPECT_EQ(harness.invoke("set_autostart", {{"enabled", false}}), success(1, nullptr));
    EXPECT_EQ(harness.invoke("get_autostart"), success(1, false));
}

TEST(BridgeCommands, MissedCallNoticeNamesTheCallerOrReportsTheDesktopsRefusal) {
    BridgeHarness harness;
    EXPECT_EQ(harness.invoke("notify_missed_call", {{"caller", "Ana Lima"}}), success(1, nullptr));
    EXPECT_EQ(harness.invoke("notify_missed_call", Json::object()),
              failure(1,
                      "invalid args `caller` for command `notify_missed_call`: key 'caller' not "
                      "found"));
    harness.notifier.failure = "no notification service";
    EXPECT_EQ(harness.invoke("notify_missed_call", {{"caller", "2002"}}),
              failure(1, "no notification service"));
    // Neither the request without a caller nor the one the notifier refused is recorded, which
    // leaves the first.
    EXPECT_EQ(harness.notifier.missedCalls, std::vector<std::string>{"Ana Lima"});
}

TEST(BridgeCommands, CallNoticesCarryTheCallerAndTheTrayTakesItsStatus) {
    BridgeHarness harness;
    const Json ana = {{"name", "Ana Lima"}, {"number", "2002"}};
    EXPECT_EQ(harness.invoke("show_incoming_call", ana), success(1, nullptr));
    EXPECT_EQ(harness.invoke("withdraw_incoming_call"), success(1, nullptr));
    EXPECT_EQ(harness.invoke("notify_reminder", ana), success(1, nullptr));
    EXPECT_EQ(harness.invoke("show_incoming_call", {{"name", "Ana Lima"}}),
              failure(1,
                      "invalid args `number` for command `show_incoming_call`: key 'number' not "
                      "found"));
    EXPECT_EQ(harness.invoke("notify_reminder", {{"name", 7}, {"number", "2002"}})["ok"], false);
    harness.notifier.failure = "no notification service";
    EXPECT_EQ(harness.invoke("show_incoming_call", ana), failure(1, "no notification service"));
    // Notices are recorded in the order of the requests, and the three failed ones add nothing.
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(harness.notifier.notices,
              (std::vector<std::string>{"incoming:Ana Lima/2002", "withdrawn",
                                        "reminder:Ana Lima/2002"}));

    EXPECT_EQ(harness.invoke("set_tray_status", {{"doNotDisturb", true}, {"newVoicemails", 3}}),
              success(1, nullptr));
    EXPECT_EQ(
        harness.invoke("set_tray_status", {{"doNotDisturb", "yes"}, {"newVoicemails", 3}})["ok"],
        false);
    // Both values are required: a status without the count is refused as a whole, not shown with a
    // default, so the tray has seen just the one complete status.
    EXPECT_EQ(harness.invoke("set_tray_status", {{"doNotDisturb", false}})["ok"], false);
    EXPECT_EQ(harness.tray.shown,
              (std::vector<TrayStatus>{{.doNotDisturb = true, .newVoicemails = 3}}));
}

// The page listens by a "listen" request; host events then arrive through its reply.
struct Listener {
    std::vector<std::string> texts;
    // The reply captures this, and the bridge keeps the reply for later events. A Listener must
    // therefore stay where it is, and no event may be emitted once it is gone.
    Bridge::Reply reply() {
        return [this](const std::string& text) { texts.push_back(text); };
    }
};

TEST(BridgeEvents, EventsWaitForThePageInOrderThenGoOutAtOnce) {
    BridgeHarness harness;
    // No page is listening yet, so these two events are held back, and their order has to survive
    // the wait.
    harness.bridge.emitEvent("dialLink", {{"target", "2002"}});
    harness.bridge.emitEvent("showRecents", Json::object());
    Listener page;
    const Json listen = {{"key", harness.bridge.key()}, {"id", 5}, {"kind", "listen"}};
    // Calls handle directly because this reply is used more than once: sendText would stop at the
    // first answer, while here the same reply goes on to receive events.
    harness.bridge.handle(listen.dump(), page.reply());
    harness.bridge.emitEvent("dialLink", {{"target", "+1 555 0100"}});

    std::vector<Json> received;
    for (const std::string& text : page.texts) received.push_back(Json::parse(text));
    // The answer to the listen request comes first, so the page knows it is connected before any
    // event arrives. The two waiting events follow, and then the one emitted while the page was
    // listening.
    EXPECT_EQ(received, (std::vector<Json>{
                            success(5, nullptr),
                            {{"event", "dialLink"}, {"args", {{"target", "2002"}}}},
                            {{"event", "showRecents"}, {"args", Json::object()}},
                            {{"event", "dialLink"}, {"args", {{"target", "+1 555 0100"}}}},
                        }));
}

TEST(BridgeEvents, OnlyTheLatestEventsWaitAndOnlyAKeyedListenerGetsThem) {
    BridgeHarness harness;
    // Three more events than the queue can hold. They are numbered from 0, so 0, 1 and 2 are
    // dropped and the first one delivered is 3.
    const std::size_t sent = Bridge::kMaxPendingEvents + 3;
    for (std::size_t i = 0; i < sent; ++i) harness.bridge.emitEvent("n", {{"i", i}});

    // A listen request without the key gets the refusal and no events. It must not empty the queue
    // either, since the page below still receives everything that waits.
    Listener stranger;
    harness.bridge.handle(Json{{"id", 1}, {"kind", "listen"}}.dump(), stranger.reply());
    EXPECT_EQ(stranger.texts, std::vector<std::string>{failureAnswer(1, "invalid bridge key")});

    Listener page;
    harness.bridge.handle(Json{{"key", harness.bridge.key()}, {"id", 2}, {"kind", "listen"}}.dump(),
                          page.reply());
    // One answer to the listen request, then a full queue. The assertion stops the test here on a
    // wrong count, before the entries are indexed.
    ASSERT_EQ(page.texts.size(), 1 + Bridge::kMaxPendingEvents);
    EXPECT_EQ(Json::parse(page.texts[1])["args"]["i"], sent - Bridge::kMaxPendingEvents);
    EXPECT_EQ(Json::parse(page.texts.back())["args"]["i"], sent - 1);
}

// Builds a request for the window labelled main without a key, which send adds. Operations that
// take no value still carry an empty args object.
Json windowRequest(int id, std::string_view op, Json args = Json::object()) {
    return {
        {"id", id}, {"kind", "window"}, {"label", "main"}, {"op", op}, {"args", std::move(args)}};
}

TEST(BridgeWindow, GrantedOperationsReachTheWindowInOrder) {
    BridgeHarness harness;
    // Starting minimized gives the final check on the state a meaning, since a new fake window is
    // already shown.
    harness.window.state = testing::FakeWindow::State::Minimized;
    EXPECT_EQ(harness.send(windowRequest(1, "unminimize")), success(1, nullptr));
    EXPECT_EQ(harness.send(windowRequest(2, "show")), success(2, nullptr));
    EXPECT_EQ(harness.send(windowRequest(3, "setAlwaysOnTop", {{"value", true}})),
              success(3, nullptr));
    EXPECT_EQ(harness.send(windowRequest(4, "setFocus")), success(4, nullptr));
    EXPECT_EQ(harness.send(windowRequest(5, "setAlwaysOnTop", {{"value", false}})),
              success(5, nullptr));
    EXPECT_EQ(harness.window.calls,
              (std::vector<std::string>{"unminimize", "show", "setAlwaysOnTop(true)", "setFocus",
                                        "setAlwaysOnTop(false)"}));
    EXPECT_EQ(harness.window.state, testing::FakeWindow::State::Shown);
    EXPECT_FALSE(harness.window.onTop);
}

TEST(BridgeWindow, OtherOperationsAreNotAllowedAndChangeNothing) {
    BridgeHarness harness;
    // The names include real window operations that the page is not granted, and Show and
    // setfocus, which differ from granted ones in letter case alone.
    for (const char* op : {"hide", "close", "minimize", "maximize", "setSize", "setPosition",
                           "destroy", "Show", "setfocus", ""}) {
        EXPECT_EQ(harness.send(windowRequest(9, op)),
                  failure(9, std::string("window operation ") + op + " not allowed"));
    }
    EXPECT_TRUE(harness.window.calls.empty());
    EXPECT_EQ(harness.window.state, testing::FakeWindow::State::Shown);
}

TEST(BridgeWindow, BadRequestsChangeNothing) {
    BridgeHarness harness;
    // A missing value is an error and not a silent false, and so is the text in the next request.
    EXPECT_EQ(harness.send(windowRequest(1, "setAlwaysOnTop"))["ok"], false);
    EXPECT_EQ(harness.send(windowRequest(2, "setAlwaysOnTop", {{"value", "yes"}}))["ok"], false);
    Json otherWindow = windowRequest(3, "show");
    // The operation is granted and the key is right, so the label alone causes this refusal.
    otherWindow["label"] = "settings";
    EXPECT_EQ(harness.send(otherWindow), failure(3, "window \"settings\" not found"));
    EXPECT_TRUE(harness.window.calls.empty());
}

TEST(BridgeWindow, FailuresOfTheWindowReachThePage) {
    BridgeHarness harness;
    // The fake fails the operations named here. The bridge has to turn that into an ordinary error
    // answer, so that the page is not left waiting.
    harness.window.failing = {"setFocus"};
    EXPECT_EQ(harness.send(windowRequest(1, "setFocus")), failure(1, "setFocus failed"));
}

}  // namespace
}  // namespace talvera
