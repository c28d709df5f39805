#pragma once

#include <optional>
#include <string>

// Where the program keeps its files for the current user, following the XDG base directories.
namespace zentrova::platform {

// $XDG_CONFIG_HOME/Brindleco (default ~/.config/Brindleco), native form: the folder of the
// profile and of the password key. Not created here.
std::string ConfigFolder();

// $XDG_DATA_HOME/Brindleco/Zentrova (default ~/.local/share/Brindleco/Zentrova), created with
// mode 0700 when missing (unless create is false: a command that only shows the settings names
// it without making it): the default work folder and schedule-file folder, as a native path.
// Nothing when it cannot be created, and then *error (if given) says why, in UTF-8.
std::optional<std::string> UserDataFolder(std::string* error = nullptr, bool create = true);

// Creates the folder and any missing parent with mode 0700 (folders that exist keep their mode).
// false with errno set when a folder cannot be created.
bool MakePrivateFolder(const std::string& nativePath);

}  // namespace zentrova::platform
