/*
 * Tells a schedule file's encoding from its header line and turns UTF-8 rows into CP932, both fed
 * a line in pieces. Each KeySearch keeps the end of the line seen so far, so a key split across
 * two pieces is still found. HeaderFinder feeds both searches and checks the complete UTF-8
 * sequences seen so far, holding back an unfinished one. EndLine decides, then clears all per-line
 * state, so it must be called at every line end.
 */
#include "schedule/CsvEncoding.h"

#include "schedule/ScheduleCsvFormat.h"
#include "text/Encoding.h"
#include "text/Literal.h"

namespace zentrova::schedule {

const std::string& HeaderFinder::HeaderKey() { return schedule::HeaderKey(); }

const std::string& HeaderFinder::Utf8HeaderKey() {
    static const std::string key = "予定日時";
    return key;
}

void HeaderFinder::KeySearch::Add(std::string_view piece) {
    if (found_ || piece.empty()) return;
    // The most bytes a key can leave before a boundary without lying whole in either piece.
    const std::size_t keep = key_.size() - 1;
    if (!tail_.empty()) {
        std::string joined = tail_;
        joined.append(piece.substr(0, keep));
        if (joined.find(key_) != std::string::npos) {
            found_ = true;
            return;
        }
    }
    if (piece.find(key_) != std::string_view::npos) {
        found_ = true;
        return;
    }
    // With keep 5, a 4-byte tail and a 3-byte piece make 7 bytes; the first 2 are dropped.
    if (piece.size() >= keep) {
        tail_.assign(piece.substr(piece.size() - keep));
    } else {
        tail_.append(piece);
        if (tail_.size() > keep) tail_.erase(0, tail_.size() - keep);
    }
}

void HeaderFinder::KeySearch::Reset() {
    tail_.clear();
    found_ = false;
}

void HeaderFinder::Add(std::string_view piece) {
    // After a byte-order mark only the UTF-8 key counts.
    if (!bom_) cp932Key_.Add(piece);
    utf8Key_.Add(piece);
    if (!utf8Valid_) return;
    std::string joined = utf8Open_;
    joined.append(piece);
    const std::size_t complete = text::Utf8CompletePrefixLength(joined);
    // Once false, this stays false until EndLine.
    utf8Valid_ = text::IsValidUtf8(std::string_view(joined).substr(0, complete));
    utf8Open_ = joined.substr(complete);
}

std::optional<CsvEncoding> HeaderFinder::EndLine() {
    std::optional<CsvEncoding> found;
    // A line that ends inside a sequence is not valid UTF-8 as a whole.
    const bool utf8Line = utf8Valid_ && utf8Open_.empty();
    if (bom_) {
        if (utf8Key_.found()) found = CsvEncoding::Utf8Bom;
    } else if (utf8Key_.found() && utf8Line) {
        found = CsvEncoding::Utf8;
    } else if (cp932Key_.found()) {
        found = CsvEncoding::Cp932;
    }
    cp932Key_.Reset();
    utf8Key_.Reset();
    utf8Valid_ = true;
    utf8Open_.clear();
    return found;
}

std::string Utf8RowDecoder::Convert(std::string_view piece, bool last, std::size_t* replaced) {
    std::string joined = std::move(carry_);
    joined.append(piece);
    // On the last piece an unfinished sequence is converted and replaced, not carried.
    const std::size_t complete = last ? joined.size() : text::Utf8CompletePrefixLength(joined);
    carry_ = joined.substr(complete);
    return text::Utf8ToCp932(std::string_view(joined).substr(0, complete), replaced, "〓"_sj);
}

}  // namespace zentrova::schedule
