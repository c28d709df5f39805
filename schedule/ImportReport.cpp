/*
 * Answers questions about a finished read and turns its report into the CP932 lines that are
 * logged and shown. The predicates sort the ReadEnd into groups and scan the row notes. The text
 * functions map each enum value to its message. Lines puts the summary, separator, outcome and a
 * capped run of row notes together in that order.
 */
#include "schedule/ImportReport.h"

#include <algorithm>

#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova {

// Every ReadEnd is listed, so each value is placed in one group. The three ends after which rows
// were taken return false. All the others leave the switch and return true, as does a value
// outside the enum.
bool ImportReport::Failed() const {
    switch (end) {
        case ReadEnd::NulLine:
        case ReadEnd::RowLimit:
        case ReadEnd::EndOfFile:
            return false;
        case ReadEnd::NotOpened:
        case ReadEnd::NoHeader:
        case ReadEnd::ReadError:
        case ReadEnd::NotCalendar:
        case ReadEnd::TooLarge:
        case ReadEnd::TooManyRules:
        case ReadEnd::TooManyDates:
        case ReadEnd::TooManyTimeZones:
        case ReadEnd::TooManyEvents:
        case ReadEnd::TimeLimit:
        case ReadEnd::MemoryLimit:
        case ReadEnd::ReaderFailed:
        case ReadEnd::Interrupted:
            break;
    }
    return true;
}

// RowLimit alone is enough because the rest of the file was never read. A read that reached the
// end still ran out of room if any new row found the table full.
bool ImportReport::RanOutOfRoom() const {
    return end == ReadEnd::RowLimit ||
           (end == ReadEnd::EndOfFile && HasProblem(RowProblem::TableFull));
}

namespace {

// Notes about rows that were taken all the same.
bool Taken(RowProblem problem) {
    return problem == RowProblem::CharactersReplaced || problem == RowProblem::AlarmMerged;
}

}  // namespace

// Counts the notes of dropped rows: notes BadDate, CharactersReplaced and InPast give 2.
int32_t ImportReport::RowsNotTaken() const {
    return static_cast<int32_t>(std::count_if(rows.begin(), rows.end(),
                                              [](const RowNote& n) { return !Taken(n.problem); }));
}

// Taken notes, InPast and Cancelled are all left out. A report whose only notes are InPast and
// AlarmMerged gives false.
bool ImportReport::DroppedForErrors() const {
    return std::any_of(rows.begin(), rows.end(), [](const RowNote& n) {
        return !Taken(n.problem) && n.problem != RowProblem::InPast &&
               n.problem != RowProblem::Cancelled;
    });
}

bool ImportReport::HasProblem(RowProblem problem) const {
    return std::any_of(rows.begin(), rows.end(),
                       [problem](const RowNote& n) { return n.problem == problem; });
}

namespace schedule {

// Each RowProblem has its own message; the return after the switch serves only a value outside the
// enum.
const std::string& ProblemText(RowProblem problem) {
    switch (problem) {
        case RowProblem::BadDate:
            return "予定日付が正しくありません"_sj;
        case RowProblem::BadTime:
            return "開始時刻が正しくありません"_sj;
        case RowProblem::OutOfRange:
            return "予定日付が範囲外です"_sj;
        case RowProblem::InPast:
            return "過去の予定です"_sj;
        case RowProblem::TableFull:
            return "予定データが一杯で取り込めません"_sj;
        case RowProblem::OpenQuoteAtEnd:
            return "引用符が閉じないままファイルが終わっています"_sj;
        case RowProblem::DateForm:
            return "予定日付は 2027/01/05 の形で書かれていません"_sj;
        case RowProblem::BadEndTime:
            return "終了時刻が正しくありません"_sj;
        case RowProblem::TwoStarts:
            return "予定日付の時刻と開始時刻が異なります"_sj;
        case RowProblem::CharactersReplaced:
            return "CP932に無い文字を〓に置き換えて取り込みました"_sj;
        case RowProblem::UnknownTimeZone:
            return "タイムゾーン(TZID)が不明です"_sj;
        case RowProblem::BadRecurrence:
            return "繰り返し(RRULE)が正しくありません"_sj;
        case RowProblem::TooManyOccurrences:
            return "繰り返しが多すぎるため、途中から取り込んでいません"_sj;
        case RowProblem::RecurrenceSteps:
            return "繰り返しの計算が上限に達したため、途中から取り込んでいません"_sj;
        case RowProblem::Cancelled:
            return "キャンセルされた予定です"_sj;
        case RowProblem::AlarmMerged:
            return "同じ通知方法になるアラーム(VALARM)を省いて取り込みました"_sj;
    }
    return "不明"_sj;
}

// A value outside the enum falls back to the CP932 name.
const std::string& EncodingName(CsvEncoding encoding) {
    switch (encoding) {
        case CsvEncoding::Cp932:
            return "CP932"_sj;
        case CsvEncoding::Utf8:
            return "UTF-8"_sj;
        case CsvEncoding::Utf8Bom:
            return "UTF-8 (BOM付き)"_sj;
        case CsvEncoding::ICalendar:
            return "iCalendar"_sj;
    }
    return "CP932"_sj;
}

// The not-taken count is worked out from the notes, so CharactersReplaced and AlarmMerged rows do
// not count as not taken.
std::string SummaryLine(const ImportReport& report) {
    return text::Format("読み込み結果：取り込んだ行 %d、取り込まなかった行 %d（文字コード %s）"_sjf,
                        report.rowsTaken, report.RowsNotTaken(),
                        EncodingName(report.encoding).c_str());
}

// A comma, or any character other than ';' or a tab, gives an empty string, which Lines then
// leaves out.
std::string SeparatorLine(const ImportReport& report) {
    switch (report.separator) {
        case ';':
            return "区切り文字はセミコロン(;)として読み込みました"_sj;
        case '\t':
            return "区切り文字はタブとして読み込みました"_sj;
        default:
            return std::string();
    }
}

std::string OutcomeLine(const ImportReport& report) {
    // reason is worked out once but appended only for NotOpened and ReadError, the ends whose
    // report may carry a FileError. With no error it is empty.
    const std::string reason = report.error ? os::FileErrorText(*report.error) : std::string();
    switch (report.end) {
        case ReadEnd::NotOpened:
            return "ファイルを開けません。"_sj + reason;
        case ReadEnd::NoHeader:
            return "見出し行（予定日時）が無いため、スケジュールファイルとして読み込みませんでした。"_sj;
        case ReadEnd::ReadError:
            return "ファイルの読み込み中にエラーが発生したため、読み込みを取り消しました。"_sj +
                   reason;
        case ReadEnd::NotCalendar:
            // With no known missing line the message stays generic. Otherwise stopLine and the
            // missing text are added.
            if (report.missingLine.empty()) return "iCalendarとして読み込めませんでした。"_sj;
            return "iCalendarとして読み込めませんでした。"_sj +
                   text::Format("%d 行目：%s がありません。"_sjf, report.stopLine,
                                report.missingLine.c_str());
        case ReadEnd::TooLarge:
            return "ファイルが大きすぎるため読み込みませんでした。"_sj;
        case ReadEnd::TooManyRules:
            return "繰り返し(RRULE/EXRULE)が多すぎるため読み込みませんでした。"_sj;
        case ReadEnd::TooManyDates:
            return "日付の指定(RDATE/EXDATE)が多すぎるため読み込みませんでした。"_sj;
        case ReadEnd::TooManyTimeZones:
            return "タイムゾーン(VTIMEZONE)が多すぎるため読み込みませんでした。"_sj;
        case ReadEnd::TooManyEvents:
            return "予定(VEVENT)が多すぎるため読み込みませんでした。"_sj;
        case ReadEnd::TimeLimit:
            return "読み込みに時間がかかりすぎるため、読み込みを打ち切りました。"_sj;
        case ReadEnd::MemoryLimit:
            return "読み込みに必要なメモリが多すぎるため、読み込みを打ち切りました。"_sj;
        case ReadEnd::ReaderFailed:
            return "読み込み処理が異常終了したため、読み込みを取り消しました。"_sj;
        case ReadEnd::Interrupted:
            return "終了の指示を受けたため、読み込みを取り消しました。"_sj;
        case ReadEnd::NulLine:
            return text::Format(
                "%d 行目がNUL文字で始まるため、そこで読み込みを打ち切りました。"_sjf,
                report.stopLine);
        case ReadEnd::RowLimit:
            return text::Format(
                "1回に読み込める件数を超えたため、%d 行目から後は読み込んでいません。"_sjf,
                report.stopLine);
        // A read that reached the end has no outcome to tell, so Lines adds no outcome line for
        // it.
        case ReadEnd::EndOfFile:
            break;
    }
    return std::string();
}

std::string RowLine(const RowNote& note) {
    if (!note.uid.empty()) {
        return text::Format("UID %s：%s"_sjf, note.uid.c_str(), ProblemText(note.problem).c_str());
    }
    return text::Format("%d 行目：%s"_sjf, note.line, ProblemText(note.problem).c_str());
}

// For a failed read the summary and separator are skipped, since nothing was read, and the outcome
// leads. With 12 notes and maxRows 10, ten note lines follow, then "… ほか 2 行".
std::vector<std::string> Lines(const ImportReport& report, std::size_t maxRows) {
    std::vector<std::string> lines;
    if (!report.Failed()) {
        lines.push_back(SummaryLine(report));
        std::string separator = SeparatorLine(report);
        if (!separator.empty()) lines.push_back(std::move(separator));
    }
    std::string outcome = OutcomeLine(report);
    if (!outcome.empty()) lines.push_back(std::move(outcome));
    const std::size_t shown = std::min(maxRows, report.rows.size());
    for (std::size_t i = 0; i < shown; ++i) lines.push_back(RowLine(report.rows[i]));
    if (shown < report.rows.size()) {
        lines.push_back(
            text::Format("… ほか %d 行"_sjf, static_cast<int>(report.rows.size() - shown)));
    }
    return lines;
}

}  // namespace schedule
}  // namespace zentrova
