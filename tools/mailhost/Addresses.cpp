/*
 * Parses address text into Mailbox values and tells whether an address can go into the envelope
 * unchanged. ParseMailboxList splits at ';' or ',' and hands each piece that is not blank to
 * ParseMailbox, which trims spaces and tabs with Trim.
 */
#include "tools/mailhost/Addresses.h"

namespace zentrova::mailhost {
namespace {

std::string_view Trim(std::string_view s) {
    const char* blanks = " \t";
    std::size_t b = s.find_first_not_of(blanks);
    // An empty or all-blank text gives an empty view.
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

}  // namespace

Mailbox ParseMailbox(std::string_view text) {
    std::string_view t = Trim(text);
    // The last '<' wins: "A <b@c>" gives name "A" and address "b@c"; without a closing '>' the
    // whole trimmed text is the address.
    std::size_t open = t.rfind('<');
    if (!t.empty() && t.back() == '>' && open != std::string_view::npos) {
        return {std::string(Trim(t.substr(0, open))),
                std::string(Trim(t.substr(open + 1, t.size() - open - 2)))};
    }
    return {{}, std::string(t)};
}

std::vector<Mailbox> ParseMailboxList(std::string_view text) {
    std::vector<Mailbox> list;
    while (!text.empty()) {
        std::size_t cut = text.find_first_of(";,");
        std::string_view piece = text.substr(0, cut);
        // "a;;b" gives two mailboxes, because the empty middle piece is skipped.
        if (!Trim(piece).empty()) list.push_back(ParseMailbox(piece));
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + 1);
    }
    return list;
}

bool IsUsableAddress(std::string_view address) {
    if (address.empty()) return false;
    for (unsigned char c : address) {
        // Spaces, control bytes, DEL and every byte from 0x80 up are refused, so any non-ASCII
        // address fails.
        if (c <= 0x20 || c >= 0x7F) return false;
        if (std::string_view("<>\"(),;\\").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    }
    return true;
}

}  // namespace zentrova::mailhost
