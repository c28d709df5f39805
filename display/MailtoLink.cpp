#include "display/MailtoLink.h"

#include <string_view>
#include <utility>

#include "notify/EntryText.h"
#include "notify/NotificationMail.h"
#include "schedule/Calendar.h"
#include "script/ScriptText.h"
#include "text/ByteLimits.h"
#include "text/Encoding.h"
#include "text/Format.h"

namespace zentrova {
namespace {

constexpr std::size_t kListLineRoom = text::kLineBytes;
constexpr std::size_t kLinkRoom = text::kBodyBytes;

// The line that closes every select-and-send body, after the body's own lines.
constexpr std::string_view kClosingLines =
    "\" & VbCrLf & \"+\" & VbCrLf & \"/* Schedule Mail */\" & VbCrLf & \"";

// Bytes a mailto: field value may hold raw (RFC 6068 qchar: unreserved and some-delims). '+'
// is left out: some mail programs still read it as a blank.
bool IsRawInMailto(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$'()*,;:@").find(static_cast<char>(c)) != std::string_view::npos;
}

// Builds the link within its room. Text goes in by whole units (a UTF-8 character, or a CR LF
// pair), so a cut link never ends inside a %XX triple or a character.
class LinkBuilder {
public:
    explicit LinkBuilder(std::size_t room) : room_(room) {}

    bool Literal(std::string_view s) { return Append(std::string(s)); }

    // UTF-8 text, percent-encoded.
    bool Encoded(std::string_view utf8) {
        std::size_t i = 0;
        while (i < utf8.size()) {
            std::size_t n = 1;
            const unsigned char c = static_cast<unsigned char>(utf8[i]);
            // A CR LF pair and a two-byte character are both one unit of two bytes.
            // NOLINTNEXTLINE(bugprone-branch-clone)
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
                n = 2;
            } else if (c >= 0xF0) {
                n = 4;
            } else if (c >= 0xE0) {
                n = 3;
            } else if (c >= 0xC0) {
                n = 2;
            }
            if (i + n > utf8.size()) n = utf8.size() - i;
            std::string unit;
            for (std::size_t k = i; k < i + n; ++k) {
                const unsigned char b = static_cast<unsigned char>(utf8[k]);
                if (IsRawInMailto(b)) {
                    unit += static_cast<char>(b);
                } else {
                    unit += text::Format("%%%02X", b);
                }
            }
            if (!Append(unit)) return false;
            i += n;
        }
        return true;
    }

    // An address list: the addresses separated by ',' as RFC 6068 wants, blanks around them
    // and empty places dropped.
    bool Addresses(const std::string& cp932) {
        const std::string utf8 = text::Cp932ToUtf8(cp932);
        bool first = true;
        std::size_t start = 0;
        while (start <= utf8.size()) {
            std::size_t end = utf8.find_first_of(";,", start);
            if (end == std::string::npos) end = utf8.size();
            std::string_view one(utf8.data() + start, end - start);
            while (!one.empty() && (one.front() == ' ' || one.front() == '\t'))
                one.remove_prefix(1);
            while (!one.empty() && (one.back() == ' ' || one.back() == '\t')) one.remove_suffix(1);
            if (!one.empty()) {
                if (!first && !Literal(",")) return false;
                if (!Encoded(one)) return false;
                first = false;
            }
            start = end + 1;
        }
        return true;
    }

    std::string Take() { return std::move(link_); }

private:
    bool Append(const std::string& unit) {
        if (full_ || link_.size() + unit.size() > room_) {
            full_ = true;
            return false;
        }
        link_ += unit;
        return true;
    }

    std::size_t room_;
    std::string link_;
    bool full_ = false;
};

// The settings' address and the entry's own joined: either alone when the other is empty.
std::string JoinLinkAddress(const std::string& own, const std::string& fromSettings) {
    if (own.empty()) return fromSettings;
    if (fromSettings.empty()) return own;
    return text::Format("%s;%s", own.c_str(), fromSettings.c_str());
}

// The link in the order To, cc, bcc, subject, body. The body goes last, so a link that reaches
// its room loses the end of the body first.
std::string BuildLink(const MailtoMessage& message) {
    LinkBuilder link(kLinkRoom);
    char separator = '?';
    auto field = [&](const char* name) {
        const bool ok = link.Literal(text::Format("%c%s=", separator, name));
        separator = '&';
        return ok;
    };
    if (link.Literal("mailto:") && link.Addresses(message.To) &&
        (message.Cc.empty() || (field("cc") && link.Addresses(message.Cc))) &&
        (message.Bcc.empty() || (field("bcc") && link.Addresses(message.Bcc))) &&
        field("subject") && link.Encoded(text::Cp932ToUtf8(message.Subject)) && field("body")) {
        link.Encoded(text::Cp932ToUtf8(script::ScriptTextToPlain(message.BodyExpression)));
    }
    return link.Take();
}

}  // namespace

std::string SelectListLine(int32_t number, const ScheduleEntry& entry) {
    return text::FormatCut(kListLineRoom, "%04d %s-%s %s", number,
                           schedule::FormatDateTime(entry.Start).c_str(),
                           EndTimeText(entry).c_str(), entry.Subject.c_str());
}

SelectList BuildSelectList(const ScheduleTable& table) {
    SelectList list;
    const int32_t count = table.Count;
    list.Order.assign(static_cast<std::size_t>(ScheduleTable::ScheduleCapacity), 0);
    table.OrderByStart(list.Order.data());
    list.Order.resize(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        list.Lines.push_back(SelectListLine(i + 1, table.Entries[list.Order[i]]));
    list.ListedCount = count;
    return list;
}

const ScheduleEntry* PickListed(const ScheduleTable& table, const SelectList& list,
                                int32_t number) {
    if (number <= 0 || number > static_cast<int32_t>(list.Order.size())) return nullptr;
    if (list.ListedCount != table.Count) return nullptr;
    return &table.Entries[list.Order[number - 1]];
}

MailtoMessage ComposeMailto(const ScheduleEntry& entry, const NoticeSettings& notice) {
    MailtoMessage message;
    message.Subject = NotificationSubject(entry, notice);

    std::string body;
    if (notice.BodyAddSchedule == 1) {
        body = schedule::FormatDateTime(entry.Start) + '-' + EndTimeText(entry);
        body += LineBreakMarker;
    }
    body += entry.Body;
    body += kClosingLines;
    body.resize(script::ScriptTextPrefixLength(body, kBodyRoom));
    message.BodyExpression = body;

    Recipients recipients = EntryRecipients(entry, notice, JoinLinkAddress);
    message.To = std::move(recipients.To);
    message.Cc = std::move(recipients.Cc);
    message.Bcc = std::move(recipients.Bcc);

    message.Link = BuildLink(message);
    return message;
}

}  // namespace zentrova
