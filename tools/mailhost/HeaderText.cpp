#include "tools/mailhost/HeaderText.h"

#include <algorithm>
#include <cctype>

#include "tools/mailhost/Base64.h"

namespace zentrova::mailhost {
namespace {

constexpr std::string_view kBase64Start = "=?UTF-8?B?";
constexpr std::string_view kQuotedStart = "=?UTF-8?Q?";
constexpr std::string_view kWordEnd = "?=";
constexpr std::size_t kWordOverhead = kBase64Start.size() + kWordEnd.size();
// A word with room for the longest UTF-8 character, four bytes as "=XX" each.
constexpr std::size_t kSmallestWord = kWordOverhead + 12;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsPrintableAscii(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x21 && u <= 0x7E;
}

// RFC 5322 atext: what a name may hold without quotes.
bool IsAtomCharacter(char c) {
    return IsPrintableAscii(c) &&
           std::string_view("()<>[]:;@\\,.\"").find(c) == std::string_view::npos;
}

// A field's value built word by word: a word goes on the current line when it fits, else on a
// new line that starts with the blanks before it. The first word goes on the field's first
// line whatever its length; KeepsLineLimit tells whether every line fits.
class FoldedValue {
public:
    explicit FoldedValue(std::string_view name) : column_(name.size() + 1) {}

    // The room left on the current line for a word after `blanks` blanks.
    std::size_t Room(std::size_t blanks = 1) const {
        const std::size_t used = column_ + blanks;
        return used < kMaxHeaderLine ? kMaxHeaderLine - used : 0;
    }
    void Add(std::string_view blanks, std::string_view word) {
        if (!empty_ && word.size() > Room(blanks.size())) {
            value_ += '\n';
            column_ = 0;
        }
        value_ += blanks;
        value_ += word;
        column_ += blanks.size() + word.size();
        longest_ = std::max(longest_, column_);
        empty_ = false;
    }
    bool KeepsLineLimit() const { return longest_ <= kMaxHeaderLine; }
    std::string Finish() const { return value_ + (empty_ ? " \n" : "\n"); }

private:
    std::string value_;
    std::size_t column_;
    std::size_t longest_ = 0;
    bool empty_ = true;
};

bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The length of the text's first UTF-8 character (at least one byte, so that malformed text
// still moves on).
std::size_t FirstCharacter(std::string_view utf8) {
    std::size_t n = 1;
    while (n < utf8.size() && !StartsCharacter(utf8[n])) ++n;
    return n;
}

// The longest prefix of at most maxBytes bytes for one base64 word: it ends between two
// characters and, unless it is the rest of the text, holds a multiple of three bytes. Some
// readers (GMime among them) decode adjacent base64 words of one charset as one base64 text,
// so padding may only end the last of them. 0 when no such prefix fits.
std::size_t Base64Prefix(std::string_view utf8, std::size_t maxBytes) {
    if (utf8.size() <= maxBytes) return utf8.size();
    for (std::size_t n = maxBytes / 3 * 3; n > 0; n -= 3) {
        if (StartsCharacter(utf8[n])) return n;
    }
    return 0;
}

std::string Base64Word(std::string_view bytes) {
    return std::string(kBase64Start) + Base64(bytes) + std::string(kWordEnd);
}

// Letters and digits as they are, every other byte as =XX: a form that RFC 2047 allows in a
// display name as well as in unstructured text.
std::string QuotedWord(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string word(kQuotedStart);
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) && u < 0x80) {
            word += c;
        } else {
            word += '=';
            word += kHex[u >> 4];
            word += kHex[u & 0xF];
        }
    }
    word += kWordEnd;
    return word;
}

// The text as encoded words, each as long as its line allows. A reader joins adjacent encoded
// words without the blanks between them, so the text's own blanks travel inside the words.
// Where no base64 word can end on a multiple of three bytes (one odd-sized character before a
// run of three-byte ones), that character goes alone in a quoted-printable word.
void AddEncoded(FoldedValue& value, std::string_view utf8) {
    while (!utf8.empty()) {
        const std::size_t room = value.Room() >= kSmallestWord
                                     ? std::min(kMaxEncodedWord, value.Room())
                                     : kMaxEncodedWord;
        auto maxBytes = [](std::size_t r) { return (r - kWordOverhead) / 4 * 3; };
        std::size_t n = Base64Prefix(utf8, maxBytes(room));
        if (n == 0) n = Base64Prefix(utf8, maxBytes(kMaxEncodedWord));
        if (n > 0) {
            value.Add(" ", Base64Word(utf8.substr(0, n)));
        } else {
            n = FirstCharacter(utf8);
            value.Add(" ", QuotedWord(utf8.substr(0, n)));
        }
        utf8.remove_prefix(n);
    }
}

// Printable ASCII words between blanks, with nothing at either end that a reader drops and no
// "=?" that a reader could decode.
bool IsPlainText(std::string_view text) {
    if (text.empty()) return true;
    if (IsBlank(text.front()) || IsBlank(text.back())) return false;
    if (text.find("=?") != std::string_view::npos) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return IsBlank(c) || IsPrintableAscii(c); });
}

// Plain text word by word, each word after the blanks that precede it in the text.
void AddPlain(FoldedValue& value, std::string_view text) {
    std::string_view blanks = " ";
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of(" \t"), text.size());
        value.Add(blanks, text.substr(0, end));
        const std::size_t next = std::min(text.find_first_not_of(" \t", end), text.size());
        blanks = text.substr(end, next - end);
        text.remove_prefix(next);
    }
}

std::string Quoted(std::string_view text) {
    std::string s = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') s += '\\';
        s += c;
    }
    s += '"';
    return s;
}

// A display name as one piece, so that no reader sees a line break inside it: as it is when
// it is atoms and blanks, else quoted when it is printable ASCII, else encoded words; the first
// of these that keeps the lines short.
void AddName(FoldedValue& value, std::string_view name) {
    const bool printable = name.find("=?") == std::string_view::npos &&
                           std::all_of(name.begin(), name.end(),
                                       [](char c) { return c == ' ' || IsPrintableAscii(c); });
    if (printable) {
        const bool atoms = std::all_of(name.begin(), name.end(),
                                       [](char c) { return c == ' ' || IsAtomCharacter(c); });
        FoldedValue trial = value;
        trial.Add(" ", atoms ? std::string(name) : Quoted(name));
        if (trial.KeepsLineLimit()) {
            value = trial;
            return;
        }
    }
    AddEncoded(value, name);
}

}  // namespace

std::string UnstructuredValue(std::string_view name, std::string_view utf8) {
    if (IsPlainText(utf8)) {
        FoldedValue plain(name);
        AddPlain(plain, utf8);
        if (plain.KeepsLineLimit()) return plain.Finish();
    }
    FoldedValue encoded(name);
    AddEncoded(encoded, utf8);
    return encoded.Finish();
}

std::string MailboxListValue(std::string_view name, const std::vector<Mailbox>& list) {
    FoldedValue value(name);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Mailbox& m = list[i];
        const char* comma = i + 1 < list.size() ? "," : "";
        if (m.name.empty()) {
            value.Add(" ", m.address + comma);
        } else {
            AddName(value, m.name);
            value.Add(" ", "<" + m.address + ">" + comma);
        }
    }
    return value.Finish();
}

}  // namespace zentrova::mailhost
