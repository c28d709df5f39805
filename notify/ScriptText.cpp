/*
 * Reads script text token by token. TokenLength decides whether a position starts a
 * LineBreakMarker, a doubled quote, a CP932 double-byte character or a single byte. Both cutting
 * and converting to plain text step by those tokens, so neither splits one.
 */
#include "notify/ScriptText.h"

#include "schedule/ScheduleEntry.h"
#include "text/Encoding.h"

namespace zentrova {
namespace {

constexpr std::string_view kMarker(LineBreakMarker, LineBreakMarkerLength);

// Bytes taken by the token that starts at i.
std::size_t TokenLength(std::string_view s, std::size_t i) {
    if (s[i] == '"') {
        // The marker is tested before the doubled quote, because it also begins with a quote; a
        // lone quote counts as one byte.
        if (s.substr(i, kMarker.size()) == kMarker) return kMarker.size();
        if (i + 1 < s.size() && s[i + 1] == '"') return 2;
        return 1;
    }
    if (text::IsCp932LeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
        // A lead byte without a trail byte is taken alone, so it cannot swallow a quote.
        const unsigned char t = static_cast<unsigned char>(s[i + 1]);
        if (t >= 0x40 && t <= 0xFC && t != 0x7F) return 2;
    }
    return 1;
}

}  // namespace

std::string EscapeScriptText(std::string_view plain) {
    std::string out;
    out.reserve(plain.size());
    for (char c : plain) {
        out += c;
        if (c == '"') out += '"';
    }
    return out;
}

std::size_t ScriptTextPrefixLength(std::string_view inside, std::size_t maxBytes) {
    if (inside.size() <= maxBytes) return inside.size();
    std::size_t i = 0;
    while (i < inside.size()) {
        const std::size_t next = i + TokenLength(inside, i);
        // Stops at the first token that would end past maxBytes: with maxBytes 3 and a double-byte
        // character at bytes 2 and 3, the prefix is 2.
        if (next > maxBytes) break;
        i = next;
    }
    return i;
}

std::string ScriptTextToPlain(std::string_view inside) {
    std::string out;
    out.reserve(inside.size());
    std::size_t i = 0;
    while (i < inside.size()) {
        const std::size_t n = TokenLength(inside, i);
        if (n == kMarker.size() && inside[i] == '"') {
            out += "\r\n";
        } else if (n == 2 && inside[i] == '"') {
            out += '"';
        } else {
            out.append(inside.substr(i, n));
        }
        i += n;
    }
    return out;
}

}  // namespace zentrova
