#pragma once

#include <string>

namespace zentrova::platform {

// The installation's password key lives in a file of its own beside the profile: 16 printable
// ASCII characters, made at random on first use, readable by the user alone. The program holds
// no key of its own, so a copied profile is of no use without the key file.
enum class KeyFileState {
    Read,       // an existing key file was read
    Created,    // there was none; a new key was made and stored
    Malformed,  // the file exists but holds no key: left untouched, no key
    Failed,     // the file could not be read or created: no key
};

struct KeyFileResult {
    KeyFileState state = KeyFileState::Failed;
    std::string key;    // the 16 characters when state is Read or Created
    std::string error;  // what went wrong (UTF-8, for the user), empty otherwise
};

// Reads the key file at nativePath (its folder must exist), or creates it when it is missing.
// A new file appears whole or not at all (written under another name, then linked into place),
// so when several processes start at once they all end up with the first one's key. A file that
// is there but malformed is reported, never replaced: a new key would make the stored password
// unreadable without saying so. One trailing line feed is accepted after the 16 characters.
KeyFileResult LoadOrCreatePasswordKey(const std::string& nativePath);

}  // namespace zentrova::platform
