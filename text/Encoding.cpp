#include "text/Encoding.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace zentrova::text {
namespace {

// One converter per direction and thread: iconv_open is far dearer than a conversion.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        // (iconv_t)-1 is how iconv_open reports failure.
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
        }
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // badInputLength tells how many input bytes to skip for one undecodable character.
    template <typename SkipFn>
    std::string Run(std::string_view in, std::string_view replacement, SkipFn badInputLength,
                    std::size_t* replaced) {
        std::string out;
        out.resize(in.size() * 2 + 16);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        std::size_t used = 0;
        std::size_t count = 0;
        while (srcLeft > 0) {
            char* dst = out.data() + used;
            std::size_t dstLeft = out.size() - used;
            std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (r != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL (truncated sequence at the end): replace and go on.
            std::size_t skip = badInputLength(std::string_view(src, srcLeft));
            if (skip == 0 || skip > srcLeft) skip = srcLeft > 0 ? 1 : 0;
            src += skip;
            srcLeft -= skip;
            if (out.size() - used < replacement.size())
                out.resize(out.size() * 2 + replacement.size());
            out.replace(used, replacement.size(), replacement);
            used += replacement.size();
            ++count;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(used);
        if (replaced) *replaced = count;
        return out;
    }

private:
    iconv_t cd_;
};

// An undecodable character: a lead byte takes its trail byte with it, anything else starts anew.
std::size_t Cp932BadLength(std::string_view s) { return Cp932CharLength(s, 0); }

// The length of the sequence that lead byte c begins; 0 when c cannot begin one.
std::size_t Utf8SequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

// The second byte's narrower range after E0, ED, F0 and F4 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool Utf8SecondByteFits(unsigned char lead, unsigned char second) {
    switch (lead) {
        case 0xE0:
            return second >= 0xA0;
        case 0xED:
            return second <= 0x9F;
        case 0xF0:
            return second >= 0x90;
        case 0xF4:
            return second <= 0x8F;
        default:
            return true;
    }
}

std::size_t Utf8BadLength(std::string_view s) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    std::size_t n = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 1;
    if (n > s.size()) return 1;
    for (std::size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 1;
    }
    return n;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932, std::size_t* replaced) {
    thread_local Converter conv("UTF-8", "CP932");
    return conv.Run(cp932, "\xEF\xBF\xBD", Cp932BadLength, replaced);
}

std::string Utf8ToCp932(std::string_view utf8, std::size_t* replaced,
                        std::string_view replacement) {
    thread_local Converter conv("CP932", "UTF-8");
    return conv.Run(utf8, replacement, Utf8BadLength, replaced);
}

bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = Utf8SequenceLength(c);
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        if (!Utf8SecondByteFits(c, static_cast<unsigned char>(s[i + 1]))) return false;
        i += n;
    }
    return true;
}

std::size_t Utf8CompletePrefixLength(std::string_view s) {
    // Only the last three bytes can belong to a sequence that is still open.
    const std::size_t from = s.size() > 3 ? s.size() - 3 : 0;
    for (std::size_t i = s.size(); i > from; --i) {
        const unsigned char c = static_cast<unsigned char>(s[i - 1]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t n = Utf8SequenceLength(c);
        return n > s.size() - (i - 1) ? i - 1 : s.size();
    }
    return s.size();
}

std::size_t Cp932PrefixLength(std::string_view s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return s.size();
    std::size_t i = 0;
    while (i < maxBytes) {
        const std::size_t step = Cp932CharLength(s, i);
        if (i + step > maxBytes) break;
        i += step;
    }
    return i;
}

void CutCp932(std::string& s, std::size_t maxBytes) { s.resize(Cp932PrefixLength(s, maxBytes)); }

}  // namespace zentrova::text
