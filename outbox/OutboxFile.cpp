/*
 * Maps outbox mails to and from their files: one file per id, named from a fixed prefix, the
 * decimal id and a suffix. A file holds a format line, then name=value lines each ending in CRLF.
 * Serialize and Parse share the state and text-field tables, so both sides use the same names, and
 * text values are escaped to stay on one line. Writes go through os::AtomicFile with mode 0600,
 * reads through os::ReadOwnFile. Parse refuses a file with any unknown, malformed or missing
 * required field rather than guessing.
 */
#include "outbox/OutboxFile.h"

#include <array>
#include <charconv>
#include <string_view>

#include "os/AtomicFile.h"
#include "os/RegularFile.h"

namespace zentrova::outbox {
namespace {

constexpr std::string_view kPrefix = "$$$_Outbox_";
constexpr std::string_view kSuffix = ".mail";
// Parse refuses any file whose first line is not exactly this text.
constexpr std::string_view kFormatLine = "Zentrova outbox 1";

struct StateName {
    OutboxMail::State state;
    std::string_view name;
};
// Serialize writes the name matching the mail's state, and Parse maps the name back to the state.
constexpr std::array kStateNames{
    StateName{OutboxMail::State::Pending, "pending"},
    StateName{OutboxMail::State::InFlight, "inflight"},
    StateName{OutboxMail::State::Failed, "failed"},
    StateName{OutboxMail::State::Unknown, "unknown"},
};

std::string Escape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // Only backslash, CR and LF are escaped, so no value can break a CRLF line; a CRLF inside a
    // value is written as backslash, r, backslash, n.
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::optional<std::string> Unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        // A backslash at the very end has nothing to escape, so the value is invalid.
        if (++i == value.size()) return std::nullopt;
        switch (value[i]) {
            case '\\':
                out += '\\';
                break;
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            // Any escape that Escape never produces is rejected.
            default:
                return std::nullopt;
        }
    }
    return out;
}

template <class Number>
bool ParseNumber(std::string_view text, Number& out) {
    // from_chars must consume the whole text: "12x", an empty text or a value out of Number's
    // range all fail, and a minus sign is accepted only for signed types.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// The text fields, in the order they are written.
struct TextField {
    std::string_view name;
    // A pointer to member, so one loop can both read and write each text field.
    std::string OutboxMail::*member;
};
constexpr std::array kTextFields{
    TextField{"Label", &OutboxMail::Label},     TextField{"To", &OutboxMail::To},
    TextField{"Cc", &OutboxMail::Cc},           TextField{"Bcc", &OutboxMail::Bcc},
    TextField{"Subject", &OutboxMail::Subject}, TextField{"Body", &OutboxMail::Body},
    TextField{"Reason", &OutboxMail::Reason},
};

}  // namespace

std::string FileName(uint32_t id) {
    return std::string(kPrefix) + std::to_string(id) + std::string(kSuffix);
}

std::optional<uint32_t> IdOfFileName(const std::string& name) {
    std::string_view n = name;
    // The name must be longer than prefix and suffix together, so at least one character is left
    // for the id.
    if (n.size() <= kPrefix.size() + kSuffix.size() || n.substr(0, kPrefix.size()) != kPrefix ||
        n.substr(n.size() - kSuffix.size()) != kSuffix)
        return std::nullopt;
    n = n.substr(kPrefix.size(), n.size() - kPrefix.size() - kSuffix.size());
    uint32_t id = 0;
    // Requiring a leading 1 to 9 rules out 0, leading zeros and signs, so each id has exactly one
    // file name: prefix "07" suffix is skipped, while prefix "7" suffix gives 7.
    if (n.front() < '1' || n.front() > '9' || !ParseNumber(n, id)) return std::nullopt;
    return id;
}

os::FileResult<std::string> ReadMailFile(const std::string& folder, uint32_t id) {
    return os::ReadOwnFile(folder + "/" + FileName(id));
}

os::FileStatus WriteMailFile(const std::string& folder, const OutboxMail& mail) {
    const std::string path = folder + "/" + FileName(mail.Id);
    os::AtomicFile file(path, 0600);
    // The chain stops at the first step that fails, and file.Error() is returned for it.
    if (file.Open() && file.Write(Serialize(mail)) && file.Commit()) return os::FileDone();
    return file.Error();
}

std::string Serialize(const OutboxMail& mail) {
    std::string out = std::string(kFormatLine) + "\r\n";
    auto line = [&out](std::string_view name, std::string_view value) {
        out.append(name).append("=").append(value).append("\r\n");
    };
    line("Id", std::to_string(mail.Id));
    for (const StateName& s : kStateNames)
        if (s.state == mail.MailState) line("State", s.name);
    line("Queued", std::to_string(mail.Queued));
    line("NextTry", std::to_string(mail.NextTry));
    line("Tries", std::to_string(mail.Tries));
    for (const TextField& f : kTextFields) line(f.name, Escape(mail.*f.member));
    // A notification's entry: written only for notifications, so a digest's file reads as
    // before.
    if (mail.Method != 0) {
        line("EntryKey", Escape(mail.EntryKey));
        line("Method", std::to_string(mail.Method));
    }
    return out;
}

std::optional<OutboxMail> Parse(const std::string& text) {
    std::string_view rest = text;
    // Every line must end in CRLF; trailing text without one makes nextLine fail, and the file is
    // refused.
    auto nextLine = [&rest]() -> std::optional<std::string_view> {
        const std::size_t end = rest.find("\r\n");
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 2);
        return line;
    };
    // A missing first line compares unequal too.
    if (nextLine() != kFormatLine) return std::nullopt;
    OutboxMail mail;
    bool haveId = false, haveState = false;
    std::size_t texts = 0;
    // Fields may come in any order, and a later line overwrites an earlier one of the same name;
    // texts counts text-field lines, not distinct fields.
    while (!rest.empty()) {
        auto line = nextLine();
        if (!line) return std::nullopt;
        const std::size_t eq = line->find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view name = line->substr(0, eq), value = line->substr(eq + 1);
        bool known = false;
        if (name == "Id") {
            // Id 0 is refused, as IdOfFileName never yields it.
            known = haveId = ParseNumber(value, mail.Id) && mail.Id != 0;
        } else if (name == "State") {
            // An unknown state name leaves known false, so the file is refused below.
            for (const StateName& s : kStateNames)
                if (s.name == value) mail.MailState = s.state, known = haveState = true;
        } else if (name == "Queued") {
            known = ParseNumber(value, mail.Queued);
        } else if (name == "NextTry") {
            known = ParseNumber(value, mail.NextTry);
        } else if (name == "Tries") {
            known = ParseNumber(value, mail.Tries);
        } else if (name == "Method") {
            known = ParseNumber(value, mail.Method);
        } else if (name == "EntryKey") {
            auto v = Unescape(value);
            if (!v) return std::nullopt;
            mail.EntryKey = std::move(*v);
            known = true;
        } else {
            for (const TextField& f : kTextFields) {
                if (f.name != name) continue;
                auto v = Unescape(value);
                if (!v) return std::nullopt;
                mail.*f.member = std::move(*v);
                known = true;
                ++texts;
            }
        }
        if (!known) return std::nullopt;
    }
    // Queued, NextTry, Tries, EntryKey and Method may be absent and keep OutboxMail's defaults (a
    // digest's file has no Method line and parses with Method 0). Id, State and seven text-field
    // lines are required.
    if (!haveId || !haveState || texts != kTextFields.size()) return std::nullopt;
    return mail;
}

}  // namespace zentrova::outbox
