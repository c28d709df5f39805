#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/FileError.h"
#include "ports/Prompts.h"

namespace zentrova {

class Document;

// The desktop's start at login (BaseSet/StartAtLogin): an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/zentrova.desktop, that starts the desktop program with
// kBackgroundFlag. Both front ends make the file follow the setting through
// ApplyStartAtLogin, so the dialog, `zentrova-cli config set` and the first-run offer write the
// same file.

// The desktop program's flag for a start without the window: in the tray, else minimised.
inline constexpr std::string_view kBackgroundFlag = "--background";

// $XDG_CONFIG_HOME/autostart/zentrova.desktop (an XDG_CONFIG_HOME that is not absolute is passed
// over, as the base directories say, for ~/.config); empty when there is no home either.
std::string AutostartEntryPath();

// The desktop program "zentrova" in the folder of the running program: the two programs are
// installed side by side.
std::string DesktopProgramPath();

// The entry that starts program (a native path) in the background; nothing when the path cannot
// be written into an entry (not UTF-8, or a control character in it).
std::optional<std::string> AutostartEntryText(const std::string& program);

// Whether a file's content is an entry this program wrote: only such a file is ever replaced or
// removed, so an entry the user wrote by hand under the same name stays theirs.
bool IsOwnAutostartEntry(std::string_view content);

enum class AutostartChange {
    Written,    // the entry is in place (also when it was already)
    Removed,    // our entry was there and is gone
    Unchanged,  // start at login is off and there was no entry of ours
    Foreign,    // a file that is not ours has the entry's name: left as it is
    Failed,     // the entry could not be written or removed (error says why)
};

struct AutostartResult {
    AutostartChange change = AutostartChange::Unchanged;
    std::string path;                    // the entry's path (native)
    std::optional<os::FileError> error;  // Failed: why
};

// Makes the entry at entryPath follow the setting: on, our entry for program is written
// atomically (the folders made when missing); off, our entry is removed. A file of that name
// that is not ours is never touched (Foreign).
AutostartResult ApplyStartAtLogin(bool on, const std::string& entryPath,
                                  const std::string& program);
// The same at the user's own place for the desktop program beside this one.
AutostartResult ApplyStartAtLogin(bool on);

// Why turning start at login on did not take (CP932, for a message), or empty: a failed write
// names the file and the reason; a foreign file is named and left. Turning it off says nothing
// about a foreign file, which is the user's own start at login.
std::string AutostartProblemText(bool on, const AutostartResult& result);

// The question put once, when set-up is first complete (CP932).
std::string StartAtLoginQuestion();

// Asks StartAtLoginQuestion unless start at login is already on; yes writes the entry and saves
// BaseSet/StartAtLogin=1, a failure is shown and leaves the setting off.
void OfferStartAtLogin(Document& doc, Prompts& prompts);

}  // namespace zentrova
