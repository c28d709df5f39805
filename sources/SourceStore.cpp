/*
 * Turns a Source into the line-based text of its file and back, lists, writes and deletes those
 * files in the work folder, and keeps each source's password outside the file. EncodeSource writes
 * a header line and then name=value lines in a fixed order, and DecodeSource depends on that
 * order: a Name, Marker, LastModified or Window line belongs to the latest Calendar line, and an
 * ETag or Data line to the latest Event line. LoadSources takes a source's id from its file name,
 * not from the file's content. Passwords go to the keyring when it takes them, else scrambled into
 * the profile, and are read back in that same order.
 */
#include "sources/SourceStore.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "os/AtomicFile.h"
#include "os/Paths.h"
#include "os/RegularFile.h"
#include "schedule/ScheduleEntry.h"
#include "settings/Settings.h"
#include "text/Encoding.h"
#include "text/Literal.h"

namespace zentrova::sources {
namespace {

// The first line of every record; DecodeSource refuses text whose first line differs.
constexpr char kHeader[] = "Zentrova source 1";
// With kSuffix, this frames the decimal id in a file name: id 12 gives "$$$_Source_12.dat".
constexpr char kPrefix[] = "$$$_Source_";
constexpr char kSuffix[] = ".dat";
constexpr char kSection[] = "Sources";

// Values are one line each: a backslash, CR and LF are escaped.
std::string Escape(const std::string& value) {
    // Backslash is escaped first, so a value holding a literal backslash followed by n comes back
    // as those two characters and not as LF; a value "a", LF, "b" is written as a, backslash, n,
    // b.
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string Unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value is kept as it is; after any other backslash the next
        // character is taken, turned into CR for r or LF for n, and otherwise kept, so two
        // backslashes give one.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
    }
    return out;
}

void Put(std::string& out, const char* name, const std::string& value) {
    out += name;
    out += '=';
    out += Escape(value);
    out += '\n';
}

// The keyring account is the CP932 user, a space and the URL, so a source whose user or URL
// changes is looked up under another key.
SecretKey KeyOf(const Source& source) {
    return {"caldav", text::Utf8ToCp932(source.user) + " " + source.url};
}

// The profile value follows the id, e.g. Pass3, not the URL or user.
std::string ProfileKey(const Source& source) { return "Pass" + std::to_string(source.id); }

}  // namespace

std::string CalendarNames(const Source& source, std::string_view separator) {
    std::string names;
    for (const SourceCalendar& c : source.calendars) {
        // The separator goes only between names; a source with no calendars gives an empty string.
        if (!names.empty()) names += separator;
        names += c.name.empty() ? c.url : c.name;
    }
    return names;
}

std::string TrustText(const HttpTrust& trust) {
    std::string out;
    if (!trust.caFile.empty()) out = "ca-file " + trust.caFile;
    // Both set gives "ca-file F, pin P"; only a pin gives "pin P"; neither gives "system".
    if (!trust.fingerprint.empty()) out += (out.empty() ? "pin " : ", pin ") + trust.fingerprint;
    return out.empty() ? "system" : out;
}

std::string SourceFileName(int id) { return kPrefix + std::to_string(id) + kSuffix; }

std::string EncodeSource(const Source& s) {
    std::string out = std::string(kHeader) + "\n";
    // The Calendar line must come before its Name, Marker, LastModified and Window lines, and each
    // Event line before its ETag and Data, because DecodeSource attaches those to the latest
    // Calendar or Event; reordering these calls would misplace them.
    Put(out, "Kind", s.kind == Source::Kind::Feed ? "feed" : "caldav");
    Put(out, "Url", s.url);
    Put(out, "User", s.user);
    // Written only when set, so that a record of the system store reads as before.
    if (!s.trust.caFile.empty()) Put(out, "CaFile", s.trust.caFile);
    if (!s.trust.fingerprint.empty()) Put(out, "Pin", s.trust.fingerprint);
    Put(out, "LastSync", s.lastSync);
    Put(out, "LastResult", s.lastResult);
    Put(out, "LastOk", s.lastOk ? "1" : "0");
    for (const SourceCalendar& c : s.calendars) {
        Put(out, "Calendar", c.url);
        Put(out, "Name", c.name);
        Put(out, "Marker", c.marker);
        Put(out, "LastModified", c.lastModified);
        Put(out, "Window", c.window);
        for (const CachedEvent& e : c.events) {
            Put(out, "Event", e.href);
            Put(out, "ETag", e.etag);
            Put(out, "Data", e.data);
        }
    }
    return out;
}

std::optional<Source> DecodeSource(const std::string& text) {
    std::string_view rest(text);
    // Returns the text up to the next LF, without it, and consumes both; a last line without LF is
    // taken whole and leaves rest empty.
    auto nextLine = [&rest]() {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        return line;
    };
    if (nextLine() != kHeader) return std::nullopt;
    Source s;
    while (!rest.empty()) {
        const std::string_view line = nextLine();
        const std::size_t eq = line.find('=');
        // Lines without '=' and names not handled below are passed over, so an unknown line does
        // not fail the record.
        if (eq == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, eq);
        std::string value = Unescape(line.substr(eq + 1));
        // Taken before this line's own push_back, so these point to the calendar or event an
        // earlier line began; a Name before any Calendar, or an ETag before any Event, is dropped.
        SourceCalendar* calendar = s.calendars.empty() ? nullptr : &s.calendars.back();
        CachedEvent* event =
            calendar && !calendar->events.empty() ? &calendar->events.back() : nullptr;
        if (name == "Kind")
            s.kind = value == "feed" ? Source::Kind::Feed : Source::Kind::CalDav;
        else if (name == "Url")
            s.url = std::move(value);
        else if (name == "User")
            s.user = std::move(value);
        else if (name == "CaFile")
            s.trust.caFile = std::move(value);
        else if (name == "Pin")
            s.trust.fingerprint = std::move(value);
        else if (name == "LastSync")
            s.lastSync = std::move(value);
        else if (name == "LastResult")
            s.lastResult = std::move(value);
        else if (name == "LastOk")
            s.lastOk = value == "1";
        else if (name == "Calendar")
            s.calendars.push_back({std::move(value), {}, {}, {}, {}, {}});
        else if (calendar && name == "Name")
            calendar->name = std::move(value);
        else if (calendar && name == "Marker")
            calendar->marker = std::move(value);
        else if (calendar && name == "LastModified")
            calendar->lastModified = std::move(value);
        else if (calendar && name == "Window")
            calendar->window = std::move(value);
        else if (calendar && name == "Event")
            calendar->events.push_back({std::move(value), {}, {}});
        else if (event && name == "ETag")
            event->etag = std::move(value);
        else if (event && name == "Data")
            event->data = std::move(value);
    }
    // A record without a Url is refused whole; the id is not read here, LoadSources sets it from
    // the file name.
    if (s.url.empty()) return std::nullopt;
    return s;
}

std::vector<Source> LoadSources(const std::string& folder) {
    std::vector<Source> sources;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
    if (!dir) return sources;
    std::vector<int> ids;
    while (const dirent* e = readdir(dir.get())) {
        const std::string name = e->d_name;
        if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
        // The id must be one to three decimal digits, which atoi cannot overflow, lie in
        // 1..kMaxSourceNumber, and rebuild the same name, so "$$$_Source_07.dat" is passed over
        // because id 7 is named "$$$_Source_7.dat".
        const std::string digits = name.substr(
            sizeof kPrefix - 1, name.size() - (sizeof kPrefix - 1) - (sizeof kSuffix - 1));
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
            digits.size() > 3) {
            continue;
        }
        const int id = std::atoi(digits.c_str());
        if (id >= 1 && id <= kMaxSourceNumber && SourceFileName(id) == name) ids.push_back(id);
    }
    // readdir gives no set order; sorting makes the result ascending by id.
    std::sort(ids.begin(), ids.end());
    for (int id : ids) {
        const auto path = os::JoinPath(folder, SourceFileName(id));
        if (!path) continue;
        const os::FileResult<std::string> text = os::ReadOwnFile(*path);
        // A file that cannot be read or does not decode is skipped without a report.
        if (!text) continue;
        if (std::optional<Source> s = DecodeSource(text.value())) {
            s->id = id;
            sources.push_back(std::move(*s));
        }
    }
    return sources;
}

os::FileStatus SaveSource(const std::string& folder, const Source& source) {
    const auto path = os::JoinPath(folder, SourceFileName(source.id));
    if (!path) return os::FileErrorFromErrno(ENAMETOOLONG, folder);
    os::AtomicFile file(*path, 0600);
    // Open, Write and Commit run in turn; the first to fail stops the rest and its error is
    // returned.
    if (!file.Open() || !file.Write(EncodeSource(source)) || !file.Commit()) return file.Error();
    return os::FileDone();
}

os::FileStatus RemoveSourceFile(const std::string& folder, int id) {
    const auto path = os::JoinPath(folder, SourceFileName(id));
    if (!path) return os::FileErrorFromErrno(ENAMETOOLONG, folder);
    // A file already gone counts as removed, so removing the same id twice succeeds.
    if (unlink(path->c_str()) != 0 && errno != ENOENT) return os::FileErrorFromErrno(errno, *path);
    return os::FileDone();
}

std::optional<int> FreeSourceId(const std::vector<Source>& sources) {
    // Lowest unused id from 1: with ids 1, 2 and 4 taken this gives 3; nothing when every id up to
    // kMaxSourceNumber is taken.
    for (int id = 1; id <= kMaxSourceNumber; ++id) {
        bool taken = false;
        for (const Source& s : sources) taken = taken || s.id == id;
        if (!taken) return id;
    }
    return std::nullopt;
}

std::string LoadSourcePassword(const SourcePasswords& where, const Source& source) {
    // A source without a user has no password, whatever the keyring or profile holds.
    if (source.user.empty()) return {};
    if (where.keyring) {
        const SecretResult found = where.keyring->Lookup(KeyOf(source));
        // Any keyring answer other than Done, found or not, falls back to the profile's scrambled
        // value.
        if (found.state == SecretResult::State::Done) return text::Cp932ToUtf8(found.secret);
    }
    const std::string stored = where.profile.GetText(kSection, ProfileKey(source), "");
    if (stored.empty()) return {};
    return text::Cp932ToUtf8(UnscramblePassword(stored, where.profile.PasswordKey()));
}

bool StoreSourcePassword(const SourcePasswords& where, const Source& source,
                         const std::string& typed) {
    // Secrets are domain text, CP932, in both places, as the SMTP password is.
    const std::string password = text::Utf8ToCp932(typed);
    if (where.keyring) {
        const std::string label = "Zentrova: calendar password for " +
                                  text::Utf8ToCp932(source.user) + " on " + source.url;
        // Only when the keyring takes it is the profile value emptied; when the keyring refuses,
        // or there is none, the scrambled copy is written and false is returned.
        if (where.keyring->Store(KeyOf(source), label, password).state ==
            SecretResult::State::Done) {
            where.profile.SetText(kSection, ProfileKey(source), "");
            return true;
        }
    }
    where.profile.SetText(kSection, ProfileKey(source),
                          ScramblePassword(password, where.profile.PasswordKey()));
    return false;
}

std::string CheckSourcePassword(const std::string& typed) {
    std::size_t replaced = 0;
    const std::string password = text::Utf8ToCp932(typed, &replaced);
    // replaced counts characters the CP932 conversion could not hold; a NUL byte is refused as
    // well.
    if (replaced != 0 || password.find('\0') != std::string::npos)
        return "パスワードに保存できない文字が有ります"_sj;
    // The scrambled form keeps 64 bytes.
    if (password.size() > 64) return "パスワードが64バイトを超えています"_sj;
    return {};
}

void ClearSourcePassword(const SourcePasswords& where, const Source& source) {
    // Both places are cleared every time, whichever one held the password.
    if (where.keyring) (void)where.keyring->Clear(KeyOf(source));  // none there is as good
    where.profile.SetText(kSection, ProfileKey(source), "");
}

}  // namespace zentrova::sources
