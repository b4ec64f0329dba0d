// Any request text through the bridge, with the real commands registered over fakes (window, URL
// opener, secret store, a pin file in a temporary folder). The update fetcher's address has a
// scheme it refuses, so nothing leaves the process.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "fakes.hpp"
#include "talvera/autostart.hpp"
#include "talvera/bridge.hpp"
#include "talvera/certificate_policy.hpp"
#include "talvera/commands.hpp"
#include "talvera/update_fetcher.hpp"
#include "temp_dir.hpp"

namespace talvera {
namespace {

// The key the seeds carry.
const std::string kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// What a request text is, read on its own, without building it: how deeply it nests, whether it
// is one JSON object, and its last top-level "id" and "key" when they are plain values.
class RequestFacts final : public nlohmann::json_sax<Json> {
  public:
    int maxDepth = 0;
    bool isObject = false;
    std::optional<Json> idValue;
    std::optional<Json> keyValue;

    bool null() override { return plain(nullptr); }
    bool boolean(bool value) override { return plain(value); }
    bool number_integer(number_integer_t value) override { return plain(value); }
    bool number_unsigned(number_unsigned_t value) override { return plain(value); }
    bool number_float(number_float_t value, const string_t&) override { return plain(value); }
    bool string(string_t& value) override { return plain(value); }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        if (depth_ == 1) member_ = name == "id" ? &idValue : name == "key" ? &keyValue : nullptr;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    bool plain(const Json& value) {
        if (depth_ == 1 && member_) *member_ = value;
        member_ = nullptr;
        return true;
    }
    bool open(bool object) {
        if (depth_ == 0) isObject = object;
        if (depth_ == 1 && member_) member_->reset();
        member_ = nullptr;
        maxDepth = std::max(maxDepth, ++depth_);
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    int depth_ = 0;
    std::optional<Json>* member_ = nullptr;  // the top-level member whose value comes next
};

RequestFacts factsOf(std::string_view text, bool& valid) {
    RequestFacts facts;
    valid = Json::sax_parse(text, &facts);
    return facts;
}

bool printableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
}

// Every answer is ASCII JSON: {"id":…,"ok":true,"value":…} or {"id":…,"ok":false,"error":"…"}.
Json checkedAnswer(const std::string& text) {
    FUZZ_CHECK(printableAscii(text));
    Json answer = Json::parse(text, nullptr, false);
    FUZZ_CHECK(answer.is_object() && answer.size() == 3 && answer.contains("id"));
    FUZZ_CHECK(answer["ok"] == true ? answer.contains("value") : answer["error"].is_string());
    return answer;
}

struct Phone {
    testing::FakeWindow window;
    testing::FakeUrlOpener opener;
    testing::FakeSecretStore secrets;
    testing::InlineExecutor executor;
    testing::FakeNotifier notifier;
    testing::FakeTray tray;
    CertificatePolicy policy;
    testing::FakeAutostart autostart;
    UpdateFetcher fetcher{"fuzz-offline:", ""};
    Bridge bridge{kKey, window};
    DesktopActionRelay desktopActions{bridge};

    explicit Phone(const std::filesystem::path& pinFile) : policy(pinFile) {
        registerCommands(bridge, {executor, fetcher, opener, secrets, policy, autostart, notifier,
                                  tray, desktopActions});
    }
};

}  // namespace
}  // namespace talvera

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talvera;
    static const testing::TempDir profile;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    Phone phone(profile.path() / "pins.json");
    std::vector<std::string> answers;
    phone.bridge.handle(text, [&answers](const std::string& answer) { answers.push_back(answer); });
    phone.executor.runPosted();

    bool valid = false;
    const bool tooLarge = text.size() > Bridge::kMaxRequestBytes;
    const RequestFacts facts =
        factsOf(tooLarge ? text.substr(0, Bridge::kMaxRequestBytes) : text, valid);
    const bool tooDeep = facts.maxDepth > Bridge::kMaxRequestDepth;
    const bool rightKey = facts.keyValue == Json(kKey);
    const bool changedAnything = !phone.window.calls.empty() || !phone.opener.opened.empty() ||
                                 phone.secrets.read().value() != "" || phone.autostart.enabled() ||
                                 !phone.notifier.missedCalls.empty();

    if (tooLarge || (valid && facts.isObject && tooDeep)) {
        // Refused: answered only when there is a plain id, and nothing runs.
        FUZZ_CHECK(answers.size() == (facts.idValue ? 1u : 0u));
        FUZZ_CHECK(!changedAnything);
        if (answers.empty()) return 0;
        const Json answer = checkedAnswer(answers[0]);
        FUZZ_CHECK(answer["id"] == *facts.idValue);
        FUZZ_CHECK(answer["error"] == (tooLarge ? "request larger than 65536 bytes"
                                                : "request nested deeper than 32 levels"));
        return 0;
    }
    if (!valid || !facts.isObject) {
        FUZZ_CHECK(answers.empty() && !changedAnything);
        return 0;
    }

    // Within the bounds: one answer, to the request's id, and nothing runs without the key.
    FUZZ_CHECK(answers.size() == 1);
    const Json answer = checkedAnswer(answers[0]);
    const Json request = Json::parse(text);
    FUZZ_CHECK(answer["id"] == request.value("id", Json()));
    if (!rightKey) {
        FUZZ_CHECK(answer["error"] == "invalid bridge key" && !changedAnything);
    }
    // At most one effect per request, and only addresses that pass the check are opened.
    FUZZ_CHECK(phone.window.calls.size() + phone.opener.opened.size() +
                   phone.notifier.missedCalls.size() <=
               1);
    for (const std::string& url : phone.opener.opened) FUZZ_CHECK(checkOpenableUrl(url).ok());
    return 0;
}
