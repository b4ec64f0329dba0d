#include "talvera/update_fetcher.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <utility>

#include "talvera/config.hpp"

namespace talvera {
namespace {

struct Body {
    std::string bytes;
    bool tooBig = false;
};

// Receives the decoded body (after gzip) piece by piece, so a body that inflates past the limit
// is stopped as soon as it crosses it.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto& body = *static_cast<Body*>(userdata);
    const std::size_t length = size * count;
    if (length > UpdateFetcher::kMaxBodyBytes - body.bytes.size()) {
        body.tooBig = true;
        return 0;  // aborts the transfer
    }
    body.bytes.append(data, length);
    return length;
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// "TalveraPhone/1.5.1": a product token has no spaces.
std::string userAgent() {
    std::string agent;
    for (char c : config::kProductName) {
        if (c != ' ') agent += c;
    }
    return agent + "/" + std::string(config::kVersion);
}

}  // namespace

UpdateFetcher::UpdateFetcher(std::string baseAddress, std::string trustedRootsPem)
    : address_(std::move(baseAddress) + "/update.json"), roots_(std::move(trustedRootsPem)) {
    initCurlOnce();
}

Result<std::string> UpdateFetcher::fetch() const {
    using Fetched = Result<std::string>;
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                   &curl_easy_cleanup);
    if (!curl) return Fetched::failure("cannot create an HTTP client");
    CURL* handle = curl.get();

    char errorText[CURL_ERROR_SIZE] = {};
    Body body;
    const std::string agent = userAgent();
    curl_blob roots{const_cast<char*>(roots_.data()), roots_.size(), CURL_BLOB_COPY};

    curl_easy_setopt(handle, CURLOPT_URL, address_.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Only the connection has a time-out; the page decides how long it waits for the answer.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // No proxy at all: the empty proxy turns off the proxy environment variables too.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Trust only the given roots, never the system's store.
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &roots);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Stop at a failure status before its body is read.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);

    const CURLcode code = curl_easy_perform(handle);

    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        long redirects = 0;
        const char* lastAddress = nullptr;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
        curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &lastAddress);
        std::string text = std::string(lastAddress ? lastAddress : address_.c_str()) +
                           ": status code " + std::to_string(status);
        if (redirects > 0) text += " (redirected from " + address_ + ")";
        return Fetched::failure(std::move(text));
    }
    if (body.tooBig) {
        return Fetched::failure("the response is too big: more than " +
                                std::to_string(kMaxBodyBytes) + " bytes");
    }
    if (code != CURLE_OK) {
        return Fetched::failure(errorText[0] ? errorText : curl_easy_strerror(code));
    }
    return Fetched::success(toUtf8Lossy(body.bytes));
}

}  // namespace talvera
