/*
 * Keeps one password in the Secret Service through libsecret's blocking calls, found again by the
 * schema and an attribute holding the entry name. Saving and reading take the same mutex and turn
 * a reported GError into a failure text through describe(). Saving an empty password clears the
 * item, and reading a missing item succeeds with an empty string, so callers cannot tell the two
 * apart.
 */
#include "libsecret_store.hpp"

#include <libsecret/secret.h>

#include <string>

#include "talvera/config.hpp"

namespace talvera::qt {

namespace {

const std::string kSchemaName(config::kSecretSchema);
constexpr char kEntryAttribute[] = "entry";

const SecretSchema* schema() {
    // Static, like kSchemaName whose characters it points into, because the returned pointer is
    // used after this function ends. The null attribute name ends the list.
    static const SecretSchema value = {kSchemaName.c_str(),
                                       SECRET_SCHEMA_NONE,
                                       {{kEntryAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
    return &value;
}

// Takes ownership of error: the message is copied before the free, so the caller must not use the
// pointer afterwards. A null error is allowed.
std::string describe(const char* action, GError* error) {
    std::string text = std::string("the desktop's secret store (Secret Service) ") + action + ": " +
                       (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return text;
}

}  // namespace

Status LibsecretStore::save(const std::string& password) {
    std::lock_guard lock(mutex_);
    GError* error = nullptr;
    if (password.empty()) {
        // Nothing stored reads as an empty password, so the entry goes rather than keeping "".
        secret_password_clear_sync(schema(), nullptr, &error, kEntryAttribute, entry_.c_str(),
                                   nullptr);
        if (error) return Status::failure(describe("could not remove the password", error));
        return Status::success();
    }
    // An item with the same attributes is replaced, so saving again leaves one password per entry.
    const gboolean stored = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label_.c_str(), password.c_str(), nullptr, &error,
        kEntryAttribute, entry_.c_str(), nullptr);
    if (!stored || error) return Status::failure(describe("could not save the password", error));
    return Status::success();
}

Result<std::string> LibsecretStore::read() {
    std::lock_guard lock(mutex_);
    GError* error = nullptr;
    gchar* password = secret_password_lookup_sync(schema(), nullptr, &error, kEntryAttribute,
                                                  entry_.c_str(), nullptr);
    if (error) {
        if (password) secret_password_free(password);
        return Result<std::string>::failure(describe("could not read the password", error));
    }
    // Null without an error means no item matched, which is not a failure.
    if (!password) return Result<std::string>::success(std::string());
    std::string value(password);
    secret_password_free(password);
    return Result<std::string>::success(std::move(value));
}

}  // namespace talvera::qt
