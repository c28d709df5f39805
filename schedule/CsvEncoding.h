#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "schedule/ImportReport.h"

// How a schedule file's encoding is told and how its rows reach the reader as CP932. A byte-order
// mark means UTF-8. Otherwise the header line decides: the first line that holds the header key
// in CP932, or that holds it in UTF-8 and is valid UTF-8 as a whole. A CP932 line can hold the
// UTF-8 key's bytes by chance, but then the rest of it is not valid UTF-8.
namespace zentrova::schedule {

// The UTF-8 byte-order mark.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Looks for the header line among the lines before it, fed piece by piece (a line may be longer
// than any buffer), and tells its encoding.
class HeaderFinder {
public:
    // bom: the file began with a byte-order mark, so only the UTF-8 key counts.
    explicit HeaderFinder(bool bom) : bom_(bom) {}

    // The next piece of the current line, without its line feed.
    void Add(std::string_view piece);
    // The current line has ended. Its encoding when it is the header line, else nothing.
    std::optional<CsvEncoding> EndLine();

private:
    // Finds a key in a line seen piece by piece: the key may straddle two pieces.
    class KeySearch {
    public:
        explicit KeySearch(const std::string& key) : key_(key) {}
        void Add(std::string_view piece);
        bool found() const { return found_; }
        void Reset();

    private:
        const std::string& key_;
        std::string tail_;
        bool found_ = false;
    };

    bool bom_;
    KeySearch cp932Key_{HeaderKey()};
    KeySearch utf8Key_{Utf8HeaderKey()};
    bool utf8Valid_ = true;
    std::string utf8Open_;  // an unfinished UTF-8 sequence at the end of the last piece

    static const std::string& HeaderKey();
    static const std::string& Utf8HeaderKey();
};

// Converts the rows of a UTF-8 file to CP932 piece by piece. A character cut by a piece boundary
// waits for the next piece; characters CP932 cannot hold (and invalid bytes) become "〓".
class Utf8RowDecoder {
public:
    // Returns the CP932 text of the complete characters of piece (plus any carried over); last:
    // no piece follows, so an unfinished sequence is converted (and replaced) as it is.
    // *replaced counts the replacements.
    std::string Convert(std::string_view piece, bool last, std::size_t* replaced);

private:
    std::string carry_;
};

}  // namespace zentrova::schedule
