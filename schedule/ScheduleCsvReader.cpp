#include <cerrno>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/FileDescriptor.h"
#include "os/FileRead.h"
#include "os/RegularFile.h"
#include "schedule/CsvEncoding.h"
#include "schedule/CsvRowReader.h"
#include "schedule/ImportReport.h"
#include "schedule/ScheduleTable.h"

// Reading a schedule file: the file, its header line and encoding, and the report; the rows
// themselves are parsed by schedule::CsvRowReader.
namespace zentrova {
namespace {

// The file is read in pieces of this size: memory stays bounded whatever the line length.
constexpr std::size_t kChunkSize = std::size_t{64} * 1024;

// The separator a header line uses: of those spreadsheets write, the one it holds most often
// outside quotes (the column names hold none of them); a comma when it holds none, or as many of
// another. The separators, the quote and the line feed are ASCII below any CP932 trail byte, so a
// byte-wise count finds them in CP932 and UTF-8 alike.
class SeparatorVote {
public:
    void Add(std::string_view piece) {
        for (const char c : piece) {
            if (c == '"') {
                quoted_ = !quoted_;
            } else if (!quoted_) {
                for (std::size_t k = 0; k < std::size(kSeparators); ++k) {
                    if (c == kSeparators[k]) ++counts_[k];
                }
            }
        }
    }

    // The current line has ended: its separator, and a fresh count for the next line.
    char EndLine() {
        std::size_t best = 0;
        for (std::size_t k = 1; k < std::size(kSeparators); ++k) {
            if (counts_[k] > counts_[best]) best = k;
        }
        *this = SeparatorVote();
        return kSeparators[best];
    }

private:
    static constexpr char kSeparators[] = {',', ';', '\t'};
    std::size_t counts_[std::size(kSeparators)] = {};
    bool quoted_ = false;
};

// Drives one read: finds the header line and the encoding among the first lines, then feeds
// the rows, converted to CP932 when the file is UTF-8, to a schedule::CsvRowReader.
class ReadDriver {
public:
    ReadDriver(ScheduleTable& table, ScheduleTable::ReadMode mode, int discardPast,
               int32_t counterLimit, bool keepSources, ImportReport& report)
        : table_(table),
          mode_(mode),
          discardPast_(discardPast),
          counterLimit_(counterLimit),
          keepSources_(keepSources),
          report_(report) {}

    void Run(int fd) {
        std::vector<char> buffer(kChunkSize);
        std::string start;  // the file's first bytes, until the byte-order mark is told
        bool eof = false;
        while (!eof && !Stopped()) {
            const ssize_t got = os::ReadSome(fd, buffer.data(), buffer.size());
            if (got < 0) {
                // An error is not the end of the file: the rows after it would be lost without
                // a word, and an update would even delete their entries.
                report_.error = os::FileErrorFromErrno(errno, {});
                if (session_) session_->Abandon();
                report_.end = ReadEnd::ReadError;
                return;
            }
            eof = got == 0;
            std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
            if (!finder_) {
                start.append(piece);
                if (start.size() < schedule::kUtf8Bom.size() && !eof) continue;
                const bool bom = std::string_view(start).starts_with(schedule::kUtf8Bom);
                finder_.emplace(bom);
                piece = std::string_view(start).substr(bom ? schedule::kUtf8Bom.size() : 0);
            }
            Consume(piece, eof);
        }
        Finish();
    }

private:
    bool Stopped() const { return session_ ? session_->stopped() : nulBeforeHeader_; }

    void Consume(std::string_view piece, bool eof) {
        if (!session_) piece.remove_prefix(FindHeader(piece));
        if (session_ && !session_->stopped()) FeedRows(piece, eof);
    }

    // Reads lines up to the header line; returns how much of piece they took.
    std::size_t FindHeader(std::string_view piece) {
        std::size_t i = 0;
        while (i < piece.size()) {
            if (atLineStart_ && piece[i] == '\0') {
                nulBeforeHeader_ = true;
                return piece.size();
            }
            atLineStart_ = false;
            const std::size_t lf = piece.find('\n', i);
            const std::string_view text =
                piece.substr(i, (lf == std::string_view::npos ? piece.size() : lf) - i);
            finder_->Add(text);
            separators_.Add(text);
            if (lf == std::string_view::npos) return piece.size();
            ++line_;
            atLineStart_ = true;
            const char separator = separators_.EndLine();
            if (const std::optional<CsvEncoding> encoding = finder_->EndLine()) {
                StartRows(*encoding, separator);
                return lf + 1;
            }
            i = lf + 1;
        }
        return i;
    }

    void StartRows(CsvEncoding encoding, char separator) {
        report_.encoding = encoding;
        report_.separator = separator;
        session_.emplace(table_, mode_, discardPast_, counterLimit_, keepSources_, report_,
                         line_ + 1, separator);
    }

    void FeedRows(std::string_view piece, bool eof) {
        if (report_.encoding == CsvEncoding::Cp932) {
            pending_.append(piece);
            FeedPending(eof);
            return;
        }
        // Line by line, so that a replaced character is charged to the row that holds it.
        while (!piece.empty() && !session_->stopped()) {
            const std::size_t lf = piece.find('\n');
            const std::size_t take = lf == std::string_view::npos ? piece.size() : lf + 1;
            std::size_t replaced = 0;
            pending_ += decoder_.Convert(piece.substr(0, take), false, &replaced);
            if (replaced != 0) session_->NoteReplacedCharacters();
            FeedPending(false);
            piece.remove_prefix(take);
        }
        if (eof && !session_->stopped()) {
            std::size_t replaced = 0;
            pending_ += decoder_.Convert({}, true, &replaced);
            if (replaced != 0) session_->NoteReplacedCharacters();
            FeedPending(true);
        }
    }

    void FeedPending(bool eof) {
        const std::size_t used = session_->Feed(pending_.data(), pending_.size(), eof);
        pending_.erase(0, used);
    }

    void Finish() {
        if (!session_ && !nulBeforeHeader_ && !atLineStart_) {
            // The file's last line has no line end; it may still be the header.
            if (const std::optional<CsvEncoding> encoding = finder_->EndLine()) {
                ++line_;
                StartRows(*encoding, separators_.EndLine());
            }
        }
        if (!session_) {
            report_.end = ReadEnd::NoHeader;
            return;
        }
        session_->Finish();
        session_->Complete();
    }

    ScheduleTable& table_;
    const ScheduleTable::ReadMode mode_;
    const int discardPast_;
    const int32_t counterLimit_;
    const bool keepSources_;
    ImportReport& report_;

    std::optional<schedule::HeaderFinder> finder_;
    SeparatorVote separators_;
    int32_t line_ = 0;  // lines read before the rows
    bool atLineStart_ = true;
    bool nulBeforeHeader_ = false;

    std::optional<schedule::CsvRowReader> session_;
    schedule::Utf8RowDecoder decoder_;
    std::string pending_;  // CP932 bytes the session has not taken yet
};

}  // namespace

ImportReport ScheduleTable::ReadScheduleCsv(ReadMode mode, const std::string& path,
                                            int discardPast) {
    return ReadRows(mode, path, discardPast, 1000);
}

ImportReport ScheduleTable::ReadRows(ReadMode mode, const std::string& path, int discardPast,
                                     int32_t counterLimit, bool keepSources) {
    ImportReport report;
    os::FileDescriptor fd(os::OpenRegularFileForReading(path));
    if (fd.get() < 0) {
        report.error = os::FileErrorFromErrno(errno, path);
        return report;
    }
    ReadDriver(*this, mode, discardPast, counterLimit, keepSources, report).Run(fd.get());
    if (report.error) report.error->path = path;
    return report;
}

}  // namespace zentrova
