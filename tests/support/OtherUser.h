#pragma once

#include <pwd.h>
#include <unistd.h>

#include <string>

namespace zentrova::testing {

// Makes a file, link or folder another user's, as if that user had planted it: gives it to the
// user "nobody". Only root may; false otherwise (or without such a user), and the caller skips
// with WhyNoOtherUser().
inline bool GiveToAnotherUser(const std::string& path) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody) return false;
    return lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
}

inline const char* WhyNoOtherUser() {
    return "giving a file to another user (nobody) needs root; run as root to cover it";
}

}  // namespace zentrova::testing
