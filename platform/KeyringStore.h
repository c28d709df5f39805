#pragma once

#include "ports/SecretStore.h"

namespace zentrova::platform {

// The desktop's Secret Service (GNOME Keyring, KWallet's or KeePassXC's) through libsecret. Each
// item carries the attributes application "zentrova", service and account, and the label given,
// so that a user who browses the keyring recognises it; secrets are stored as UTF-8 text.
//
// Without a session bus libsecret fails at once (it autolaunches one only under X11), so a
// machine without a keyring costs one quick error per call, never a wait.
class KeyringStore final : public SecretStore {
public:
    SecretResult Lookup(const SecretKey& key) override;
    SecretResult Store(const SecretKey& key, std::string_view label,
                       std::string_view secret) override;
    SecretResult Clear(const SecretKey& key) override;
};

}  // namespace zentrova::platform
