#include "script/ScriptText.h"

#include <algorithm>

#include "text/Encoding.h"
#include "text/Quotes.h"

namespace zentrova::script {
namespace {

constexpr std::string_view kMarker(LineBreakMarker, LineBreakMarkerLength);

// Bytes taken by the token that starts at i. A lead byte never takes a quote as its trail
// byte (Cp932CharLength), so every quote is seen.
std::size_t TokenLength(std::string_view s, std::size_t i) {
    if (s[i] != '"') return text::Cp932CharLength(s, i);
    switch (ClassifyQuote(s, i)) {
        case QuoteKind::LineBreak:
            return kMarker.size();
        case QuoteKind::Doubled:
            return 2;
        case QuoteKind::Lone:
            break;
    }
    return 1;
}

}  // namespace

QuoteKind ClassifyQuote(std::string_view inside, std::size_t at) {
    if (at + 1 < inside.size() && inside[at + 1] == '"') return QuoteKind::Doubled;
    if (inside.substr(at, kMarker.size()) == kMarker) return QuoteKind::LineBreak;
    return QuoteKind::Lone;
}

std::string EscapeScriptText(std::string_view plain) { return text::DoubleQuotes(plain); }

std::size_t ScriptTextPrefixLength(std::string_view inside, std::size_t maxBytes) {
    if (inside.size() <= maxBytes) return inside.size();
    std::size_t i = 0;
    while (i < inside.size()) {
        const std::size_t next = i + TokenLength(inside, i);
        if (next > maxBytes) break;
        i = next;
    }
    return i;
}

std::string ScriptTextToPlain(std::string_view inside, std::string_view lineEnd) {
    std::string out;
    out.reserve(inside.size());
    std::size_t i = 0;
    while (i < inside.size()) {
        // A trail byte is never a quote, so the runs between quotes are copied whole.
        const std::size_t q = std::min(inside.find('"', i), inside.size());
        out.append(inside.substr(i, q - i));
        if (q == inside.size()) break;
        switch (ClassifyQuote(inside, q)) {
            case QuoteKind::LineBreak:
                out += lineEnd;
                i = q + kMarker.size();
                break;
            case QuoteKind::Doubled:
                out += '"';
                i = q + 2;
                break;
            case QuoteKind::Lone:
                out += '"';
                i = q + 1;
                break;
        }
    }
    return out;
}

std::string SubjectOnOneLine(std::string_view subject) {
    // The marker opens with a quote, and CR and LF are control bytes: none of them is ever the
    // trail byte of a CP932 character, so a byte-wise search finds only line breaks.
    const std::string_view marker(LineBreakMarker, LineBreakMarkerLength);
    std::string line;
    for (std::size_t at = 0; at < subject.size();) {
        std::size_t breakLength = 0;
        if (subject.substr(at).starts_with(marker)) {
            breakLength = marker.size();
        } else if (subject[at] == '\r' || subject[at] == '\n') {
            breakLength = subject.substr(at, 2) == "\r\n" ? 2 : 1;
        }
        if (breakLength == 0) {
            line += subject[at++];
        } else {
            line += ' ';
            at += breakLength;
        }
    }
    return line;
}

}  // namespace zentrova::script
