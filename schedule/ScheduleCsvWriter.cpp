#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "os/AtomicFile.h"
#include "os/Paths.h"
#include "ports/Profile.h"
#include "schedule/CsvEncoding.h"
#include "schedule/ScheduleCsvFormat.h"
#include "schedule/ScheduleTable.h"
#include "script/ScriptText.h"
#include "text/Encoding.h"
#include "text/Quotes.h"

namespace zentrova {
namespace {

// Rows are gathered into one buffer and handed to the file in pieces of about this size.
constexpr std::size_t kFlushSize = std::size_t{64} * 1024;

// printf's "%0*d": the sign, then zeros up to width characters in all.
void AppendPadded(std::string& out, int64_t value, int width) {
    char digits[24];
    const uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    const int length = static_cast<int>(end - digits) + (value < 0 ? 1 : 0);
    if (value < 0) out += '-';
    if (length < width) out.append(static_cast<std::size_t>(width - length), '0');
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// The body field: each LineBreakMarker becomes a line end, so the quoted body spans as many
// lines as it has; a doubled quote stays doubled, which the reader gives back as it was. A quote
// on its own cannot come from a file, but is doubled too so that it cannot end the field early.
void AppendBody(std::string& out, std::string_view body) {
    out += '"';
    text::AppendDoublingQuotes(out, script::ScriptTextToPlain(body, "\r\n"));
    out += '"';
}

// To, Cc and Bcc go unquoted, as the plain format has them, unless a comma, a quote or a line
// end in them would change the row's structure.
void AppendAddresses(std::string& out, std::string_view addresses) {
    if (addresses.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(addresses);
        return;
    }
    out += '"';
    text::AppendDoublingQuotes(out, addresses);
    out += '"';
}

void AppendRow(std::string& out, const ScheduleEntry& e) {
    AppendPadded(out, e.Start.year, 4);
    out += '/';
    AppendPadded(out, e.Start.month, 2);
    out += '/';
    AppendPadded(out, e.Start.day, 2);
    out += ',';
    AppendPadded(out, e.Start.hour, 2);
    out += ':';
    AppendPadded(out, e.Start.minute, 2);
    out += ',';
    if (e.EndHour >= 0 && e.EndMinute >= 0) {
        AppendPadded(out, e.EndHour, 2);
        out += ':';
        AppendPadded(out, e.EndMinute, 2);
    }
    out += ",\"";
    text::AppendDoublingQuotes(out, e.Subject);
    out += "\",";
    AppendBody(out, e.Body);
    for (int bit = 0; bit < 5; ++bit) {
        out += ',';
        out += (e.Methods >> bit) & 1 ? '1' : '0';
    }
    out += ',';
    AppendPadded(out, e.DaysBefore, 1);
    out += ',';
    out += schedule::HoursText(e.TimeBeforeMinutes);
    out += ",,,";
    AppendPadded(out, e.Options & ~ImportMark, 2);  // the transient mark stays in memory
    out += ',';
    AppendAddresses(out, e.To);
    out += ',';
    AppendAddresses(out, e.Cc);
    out += ',';
    AppendAddresses(out, e.Bcc);
    out += ",\r\n";
}

}  // namespace

bool ScheduleTable::WriteRows(os::AtomicFile& file, const int32_t* order, int32_t rows,
                              CsvEncoding encoding) const {
    // Rows are built in CP932 and converted a flush at a time: a flush holds whole rows, so no
    // character is ever cut in two.
    const auto write = [&file, encoding](const std::string& cp932) {
        return file.Write(encoding == CsvEncoding::Cp932 ? cp932 : text::Cp932ToUtf8(cp932));
    };
    if (encoding == CsvEncoding::Utf8Bom && !file.Write(std::string(schedule::kUtf8Bom))) {
        return false;
    }
    std::string out;
    out.reserve(kFlushSize * 2);
    out += schedule::HeaderLine();
    out += "\r\n";
    for (int32_t r = 0; r < rows; ++r) {
        AppendRow(out, Entries[order[r]]);
        if (out.size() >= kFlushSize) {
            if (!write(out)) return false;
            out.clear();
        }
    }
    return write(out);
}

void ScheduleTable::AfterWrite() {
    for (int32_t i = 0; i < Count; ++i) Entries[i].Options &= ~ImportMark;
    if (profile_) profile_->SetInt(kSectionControl, kControlScheduleDataSave, 1);
}

os::FileStatus ScheduleTable::WriteScheduleCsv(const std::string& path, CsvEncoding encoding) {
    // The new text replaces the old file only once it is wholly on disk: a full disk or a
    // crash midway leaves the previous file as it was.
    os::AtomicFile file(path);
    return WriteWhole(file, encoding);
}

os::FileStatus ScheduleTable::WriteBackup(const std::string& path, unsigned mode) {
    os::AtomicFile file(path, mode);
    return WriteWhole(file, CsvEncoding::Cp932);
}

os::FileStatus ScheduleTable::WriteWhole(os::AtomicFile& file, CsvEncoding encoding) {
    std::array<int32_t, ScheduleCapacity> order;
    OrderByStart(order.data());
    // A calendar source's entries belong to their calendar, which keeps them: the user's file
    // (and its backup) holds the user's own.
    const auto end = std::remove_if(order.begin(), order.begin() + Count, [this](int32_t i) {
        return SourceOf(Entries[i].Options) != 0;
    });
    const auto rows = static_cast<int32_t>(end - order.begin());
    if (!file.Open() || !WriteRows(file, order.data(), rows, encoding) || !file.Commit())
        return file.Error();
    AfterWrite();
    return os::FileDone();
}

}  // namespace zentrova
