#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/FileError.h"
#include "ports/Profile.h"
#include "ports/SecretStore.h"
#include "sources/Http.h"

// The calendar sources the user subscribed to and what the program keeps of each: one file per
// source in the private work folder, "$$$_Source_<id>.dat", written whole through os::AtomicFile
// (mode 0600, never through a link). It holds the source's address and user, the calendars found,
// the latest sync and its result, and per calendar its change marker and the last good copy of
// its events, so a start needs no network to have them, and an unchanged calendar costs one
// request. The password is kept apart: in the keyring where one answers, else scrambled in the
// profile (section Sources), as the SMTP password is.
namespace zentrova::sources {

// An event as the server last gave it.
struct CachedEvent {
    std::string href;
    std::string etag;
    std::string data;  // the calendar text, UTF-8
};

struct SourceCalendar {
    std::string url;
    std::string name;          // UTF-8
    std::string marker;        // sync-token or getctag (CalDAV), ETag (a feed)
    std::string lastModified;  // a feed's Last-Modified
    std::string window;        // the time range the events were asked for
    std::vector<CachedEvent> events;
};

struct Source {
    enum class Kind { CalDav, Feed };
    int id = 0;  // 1..kMaxSourceNumber, also the number its entries carry
    Kind kind = Kind::CalDav;
    std::string url;
    std::string user;  // UTF-8; empty: no credentials
    HttpTrust trust;   // for every request of the source; none: the system store
    std::vector<SourceCalendar> calendars;
    std::string lastSync;    // "YYYY/MM/DD HH:MM", empty before the first
    std::string lastResult;  // CP932: "OK" or why the latest sync failed
    bool lastOk = false;
};

// The files' name for a source.
std::string SourceFileName(int id);

// The names of a source's calendars as the server gives them (UTF-8), a calendar without one
// (a feed) by its URL, joined by `separator`.
std::string CalendarNames(const Source& source, std::string_view separator);

// How the source's certificates are trusted, for a listing: "system", else "ca-file PATH"
// and / or "pin SHA256", joined by ", ".
std::string TrustText(const HttpTrust& trust);

// The flat text of a source and back (the form of its file).
std::string EncodeSource(const Source& source);
std::optional<Source> DecodeSource(const std::string& text);

// Every source in the work folder, by id; a file that does not parse is passed over.
std::vector<Source> LoadSources(const std::string& folder);
[[nodiscard]] os::FileStatus SaveSource(const std::string& folder, const Source& source);
[[nodiscard]] os::FileStatus RemoveSourceFile(const std::string& folder, int id);
// The lowest id no source in the folder has; nothing when all are taken.
std::optional<int> FreeSourceId(const std::vector<Source>& sources);

// The password of a source: the keyring's item (service "caldav", account "USER URL") where one
// answers, else the profile's scrambled value (Sources/Pass<id>). Passwords cross these
// functions as UTF-8, as HTTP sends them; they are kept as CP932, as the SMTP password is, so
// a password CP932 cannot hold is refused before it is stored (CheckSourcePassword).
struct SourcePasswords {
    Profile& profile;
    SecretStore* keyring = nullptr;
};
std::string LoadSourcePassword(const SourcePasswords& where, const Source& source);
// Stores it; true when the keyring took it (the profile's value is then emptied).
bool StoreSourcePassword(const SourcePasswords& where, const Source& source,
                         const std::string& password);
// Why a typed password (UTF-8) cannot be kept (CP932 cannot hold it, or past 64 bytes), CP932;
// empty when it can.
std::string CheckSourcePassword(const std::string& typed);
void ClearSourcePassword(const SourcePasswords& where, const Source& source);

}  // namespace zentrova::sources
