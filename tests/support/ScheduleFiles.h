#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "text/Encoding.h"

namespace zentrova::testing {

// The header line of a schedule file, as spreadsheets export it and the writer writes it (UTF-8).
inline constexpr char kScheduleHeader[] =
    "予定日付,開始時刻,終了時刻,件名,本文,予定日時,予定日,１日前,指定日数前,指定時間前,"
    "前日数,前時間,予備１,予備２,オプション設定,To,Cc,Bcc,備考";

// A schedule file's bytes: the header, then the rows (UTF-8), in CP932 with CR LF line ends.
inline std::string ScheduleFileText(const std::vector<std::string>& rows) {
    std::string text = std::string(kScheduleHeader) + "\r\n";
    for (const std::string& r : rows) text += r + "\r\n";
    return text::Utf8ToCp932(text);
}

// The fields of a data row that tests vary; the rest stay empty. Methods are the entry's own, as a
// bit set of the five method columns: 1 at its time, 2 on its day, 4 the day before, 8 N days
// before, 16 N hours before.
struct RowFields {
    std::string end;
    std::string body;  // empty: "body of " and the subject
    int methods = 1;
    int daysBefore = 0;
    int hoursBefore = 0;
    int options = 0;
    std::string to;
};

// One data row of a schedule file (UTF-8): date, start time, subject and the fields above.
inline std::string Row(const std::string& date, const std::string& start,
                       const std::string& subject, const RowFields& fields = {}) {
    std::string row = date + "," + start + "," + fields.end + "," + subject + "," +
                      (fields.body.empty() ? "body of " + subject : fields.body);
    for (int bit = 1; bit <= 16; bit <<= 1) row += (fields.methods & bit) ? ",1" : ",0";
    return row + "," + std::to_string(fields.daysBefore) + "," +
           std::to_string(fields.hoursBefore) + ",,," + std::to_string(fields.options) + "," +
           fields.to + ",,,";
}

// Writes such a file to path (native form) and returns the path.
inline std::string WriteScheduleFile(const std::string& path,
                                     const std::vector<std::string>& rows) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << ScheduleFileText(rows);
    return path;
}

}  // namespace zentrova::testing
