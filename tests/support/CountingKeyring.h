#pragma once

#include <functional>

#include "ports/SecretStore.h"

namespace zentrova::testing {

// A keyring in memory that counts the calls made to it: when the program asks it matters as much
// as what it asks, since each call is a D-Bus round trip on the desktop.
class CountingKeyring final : public SecretStore {
public:
    SecretResult Lookup(const SecretKey& key) override {
        ++lookups;
        if (onLookup) onLookup();
        return store.Lookup(key);
    }
    SecretResult Store(const SecretKey& key, std::string_view label,
                       std::string_view secret) override {
        ++writes;
        return store.Store(key, label, secret);
    }
    SecretResult Clear(const SecretKey& key) override {
        ++writes;
        return store.Clear(key);
    }
    int Calls() const { return lookups + writes; }

    MemorySecretStore store;
    std::function<void()> onLookup;  // when a test must know what else had happened by then
    int lookups = 0;
    int writes = 0;
};

}  // namespace zentrova::testing
