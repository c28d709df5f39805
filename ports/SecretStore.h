#pragma once

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace zentrova {

// What names one secret: the service it opens and the account on that service. The store adds
// the application's own name, so that a user who browses the desktop's keyring sees whose item it
// is. The SMTP password is one such secret; an account on another server is another.
struct SecretKey {
    std::string service;
    std::string account;  // CP932, as the settings hold it
    bool operator<(const SecretKey& o) const {
        return std::tie(service, account) < std::tie(o.service, o.account);
    }
};

struct SecretResult {
    enum class State {
        Done,         // found (Lookup), stored or removed
        Missing,      // the store answered and holds no such secret
        Unavailable,  // no store answered: error says why
    };
    State state = State::Unavailable;
    std::string secret;  // CP932; Lookup's answer when Done
    std::string error;   // UTF-8, for the log; never holds the secret
    bool Answered() const { return state != State::Unavailable; }
};

// The desktop's secret store (a keyring). Secrets cross this port as CP932, like all domain text;
// an implementation converts for its own storage. Every call either answers or fails at once.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual SecretResult Lookup(const SecretKey& key) = 0;
    // Replaces the secret of key; label is the text a keyring browser shows (CP932).
    virtual SecretResult Store(const SecretKey& key, std::string_view label,
                               std::string_view secret) = 0;
    // Removes the secret of key; Missing when there was none.
    virtual SecretResult Clear(const SecretKey& key) = 0;
};

// A store in memory: tests, and a stand-in for a keyring that does not answer.
class MemorySecretStore final : public SecretStore {
public:
    struct Item {
        std::string label;
        std::string secret;
    };

    // While unavailable every call fails, as a keyring without a session bus does.
    void SetAvailable(bool available) { available_ = available; }

    SecretResult Lookup(const SecretKey& key) override {
        if (!available_) return Down();
        auto it = items_.find(key);
        if (it == items_.end()) return {SecretResult::State::Missing, {}, {}};
        return {SecretResult::State::Done, it->second.secret, {}};
    }
    SecretResult Store(const SecretKey& key, std::string_view label,
                       std::string_view secret) override {
        if (!available_) return Down();
        items_[key] = {std::string(label), std::string(secret)};
        return {SecretResult::State::Done, {}, {}};
    }
    SecretResult Clear(const SecretKey& key) override {
        if (!available_) return Down();
        return {
            items_.erase(key) ? SecretResult::State::Done : SecretResult::State::Missing, {}, {}};
    }

    const std::map<SecretKey, Item>& Items() const { return items_; }

private:
    static SecretResult Down() {
        return {SecretResult::State::Unavailable, {}, "no keyring in this test"};
    }
    bool available_ = true;
    std::map<SecretKey, Item> items_;
};

}  // namespace zentrova
