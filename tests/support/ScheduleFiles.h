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

// Writes such a file to path (native form) and returns the path.
inline std::string WriteScheduleFile(const std::string& path,
                                     const std::vector<std::string>& rows) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << ScheduleFileText(rows);
    return path;
}

}  // namespace zentrova::testing
