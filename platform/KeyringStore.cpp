/*
 * Maps the port's lookup, store and clear onto libsecret's synchronous password calls, each
 * finding its item through one schema with application, service and account attributes. Keys,
 * labels and secrets are converted from CP932 to UTF-8 on the way in and back on lookup. Every
 * reported GError becomes an Unavailable result that carries its message.
 */
#include "platform/KeyringStore.h"

// libsecret's headers are GLib's, which must not meet Qt's keyword macros: this file includes no
// Qt header.
#include <libsecret/secret.h>

#include <string>

#include "text/Encoding.h"

namespace zentrova::platform {
namespace {

constexpr char kApplication[] = "zentrova";

// A function-local static builds the schema once, so every call passes the same pointer.
const SecretSchema* Schema() {
    // Filled in member by member: the struct ends in reserved fields that stay zero.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.brindleco.Zentrova.Password";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// The keyring's texts are UTF-8; the port's are CP932.
struct Attributes {
    // Both texts live for the whole libsecret call, which reads their c_str pointers.
    explicit Attributes(const SecretKey& key)
        : service(text::Cp932ToUtf8(key.service)), account(text::Cp932ToUtf8(key.account)) {}
    std::string service;
    std::string account;
};

SecretResult Failed(GError* error) {
    // A failure without a GError, as from a store that only returns false, still gets a message.
    SecretResult r{SecretResult::State::Unavailable, {}, error ? error->message : "unknown error"};
    if (error) g_error_free(error);
    return r;
}

SecretResult Done() { return {SecretResult::State::Done, {}, {}}; }

}  // namespace

SecretResult KeyringStore::Lookup(const SecretKey& key) {
    const Attributes a(key);
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "application",
                                               kApplication, "service", a.service.c_str(),
                                               "account", a.account.c_str(), nullptr);
    // The error is checked before the returned pointer, so a failed lookup is never reported as
    // Missing.
    if (error) return Failed(error);
    if (!found) return {SecretResult::State::Missing, {}, {}};
    SecretResult r = Done();
    r.secret = text::Utf8ToCp932(found);
    secret_password_free(found);  // wipes the copy before freeing it
    return r;
}

SecretResult KeyringStore::Store(const SecretKey& key, std::string_view label,
                                 std::string_view secret) {
    const Attributes a(key);
    std::string utf8Secret = text::Cp932ToUtf8(secret);
    const std::string utf8Label = text::Cp932ToUtf8(label);
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, utf8Label.c_str(), utf8Secret.c_str(), nullptr, &error,
        "application", kApplication, "service", a.service.c_str(), "account", a.account.c_str(),
        nullptr);
    // The UTF-8 copy of the secret is overwritten before it is freed, whether or not the store
    // succeeded.
    utf8Secret.assign(utf8Secret.size(), '\0');
    if (error || !stored) return Failed(error);
    return Done();
}

SecretResult KeyringStore::Clear(const SecretKey& key) {
    const Attributes a(key);
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(Schema(), nullptr, &error, "application",
                                                        kApplication, "service", a.service.c_str(),
                                                        "account", a.account.c_str(), nullptr);
    if (error) return Failed(error);
    // A clear that found nothing to remove is Missing, not a failure.
    return {removed ? SecretResult::State::Done : SecretResult::State::Missing, {}, {}};
}

}  // namespace zentrova::platform
