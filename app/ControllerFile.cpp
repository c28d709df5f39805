#include <sys/stat.h>

#include <memory>
#include <vector>

#include "app/Controller.h"
#include "app/WorkFolderCleanup.h"
#include "ical/ScheduleFiles.h"
#include "os/Paths.h"
#include "schedule/ImportReport.h"
#include "schedule/WorkFolderFiles.h"
#include "text/Format.h"
#include "text/Literal.h"

// The schedule file commands: the three reads, save, save as, and the re-read that another
// program asks for. Every read backs the table up first and saves the working copy after it.
namespace zentrova {
namespace {

const std::string& PathTooLongMessage() {
    return "ファイルのパスが長すぎます（519バイトまで）。"_sj;
}
text::CheckedFormat<const char*> PathTooLongLog() {
    return "ファイルのパスが長すぎます（519バイトまで）。(%s)"_sjf;
}

bool PathFits(const std::string& path) { return path.size() <= os::kMaxPathBytes; }

// The file a read failed on as its failure line names it: the path, and the system's reason
// when the system gave one for this file ("/path: 理由", as the working copy's message).
std::string FailedFileText(const std::string& path, const ImportReport& report) {
    if (report.error && report.error->path == path) return os::PathAndReason(*report.error);
    return os::PathForDisplay(path);
}

// A read's log gets its summary and at most this many row lines; the dialog and the command
// line show them all.
constexpr std::size_t kLoggedRows = 20;

// The keep step drops every entry the read did not mark. Only a read that reached the end of
// the file has marked all the entries the file holds: after a NUL line or the row limit it
// would throw away entries the file still lists. New rows that found no room do not matter
// here: the entries the file holds are marked all the same, and dropping the others makes
// room for those rows at the next read.
bool MayKeepMarked(const ImportReport& report) { return report.ReadToEnd(); }

// Saving writes the table over the file, so only a file that the table holds whole, as it
// stands in the file, may be the target: a read cut short, or one whose new rows did not fit,
// would cut the file down, and characters read as "〓" would be written back as "〓".
bool MayBecomeSaveTarget(const ImportReport& report) {
    return report.ReadToEnd() && !report.HasProblem(RowProblem::TableFull) &&
           !report.HasProblem(RowProblem::CharactersReplaced);
}

// A read that began on the file's rows but could not take them whole: the table may no longer
// be the previous target's either (a new read replaced it), so "上書き保存" must ask for a
// name rather than write over any file. A file not opened or without a header left everything,
// the target included, as it was.
bool ClearsSaveTarget(const ImportReport& report) {
    return report.end == ReadEnd::ReadError || (!report.Failed() && !MayBecomeSaveTarget(report));
}

}  // namespace

struct Controller::ReadCommand {
    const std::string& title;
    ScheduleTable::ReadMode mode;
    bool keepMarked;  // drop the entries the file does not hold
    text::CheckedFormat<const char*> failed;
    text::CheckedFormat<const char*> done;
};

FileCommandResult Controller::OnFileNew() {
    return RunReadCommand({"新規ファイルを開く"_sj, ScheduleTable::Replace, false,
                           "新規スケジュールデータを読み込みに失敗しました。(%s)"_sjf,
                           "新規スケジュールデータを読み込みました。(%s)"_sjf});
}

FileCommandResult Controller::OnFileUpdate() {
    return RunReadCommand({"更新ファイルを開く"_sj, ScheduleTable::Merge, true,
                           "更新スケジュールデータを読み込みに失敗しました。(%s)"_sjf,
                           "更新スケジュールデータを読み込みました。(%s)"_sjf});
}

FileCommandResult Controller::OnFileAdd() {
    return RunReadCommand({"追加ファイルを開く"_sj, ScheduleTable::Merge, false,
                           "追加スケジュールデータを読み込みに失敗しました。(%s)"_sjf,
                           "追加スケジュールデータを読み込みました。(%s)"_sjf});
}

FileCommandResult Controller::RunReadCommand(const ReadCommand& command) {
    std::string path = kDefaultScheduleFileName;
    if (!prompts_.ChooseOpenFile(command.title, path)) return FileCommandResult::NotAttempted;
    if (!PathFits(path)) {
        prompts_.ShowMessage(Severity::Error, PathTooLongMessage());
        return FileCommandResult::NotAttempted;
    }
    BackupTable(path);
    ScheduleTable& table = doc_.table;
    const ImportReport& report = ReadScheduleFile(command.mode, path);
    const FileCommandResult result =
        report.FailedOrCutAtNul() ? FileCommandResult::Failed : FileCommandResult::Done;
    if (result == FileCommandResult::Failed) {
        LogReadFailure(command.failed, path, report);
    } else {
        AddLog(command.done, os::PathForDisplay(path).c_str());
    }
    LogImportReport(report);
    if (ClearsSaveTarget(report)) {
        CurrentScheduleFile.clear();
        CurrentScheduleEncoding = CsvEncoding::Cp932;
    }
    if (report.Failed()) {
        // Nothing was read, so nothing changed: the table and the working copy stay as they
        // were.
        prompts_.ShowMessage(Severity::Error, doc_.workingCopyUnreadable
                                                  ? doc_.WorkingCopyProblem()
                                                  : schedule::OutcomeLine(report));
        return result;
    }
    if (command.keepMarked && MayKeepMarked(report)) table.KeepMarkedEntries();
    SaveWorkingCopy();
    RequestStatusRefresh(StatusPane::Data);
    AnnounceImportReport(path, report, ReadOrigin::Command);
    if (table.Count > 0) {
        if (MayBecomeSaveTarget(report)) {
            CurrentScheduleFile = path;
            CurrentScheduleEncoding = report.encoding;
        }
    } else {
        prompts_.ShowMessage(Severity::Warning, "スケジュールデータが有りません。"_sj);
    }
    return result;
}

const ImportReport& Controller::ReadScheduleFile(ScheduleTable::ReadMode mode,
                                                 const std::string& path) {
    if (doc_.workingCopyUnreadable) {
        // The table is empty only because the working copy could not be read: a read into it
        // would replace the user's table and restart its notifications. The working copy is
        // the file that cannot be opened.
        lastImportReport_ = ImportReport{};
        lastImportReport_.error = doc_.workingCopyUnreadable;
        return lastImportReport_;
    }
    lastImportReport_ = zentrova::ReadScheduleFile(doc_.table, mode, path, doc_.base.PastDataCancel,
                                                   {doc_.base.IcsHorizonWeeks});
    return lastImportReport_;
}

void Controller::LogReadFailure(text::CheckedFormat<const char*> format, const std::string& path,
                                const ImportReport& report) {
    // Continued rather than cut: the reason comes after the path.
    log_.AddContinuedFailure({}, text::Format(format, FailedFileText(path, report).c_str()));
}

void Controller::AnnounceImportReport(const std::string& path, const ImportReport& report,
                                      ReadOrigin origin) {
    // A file that could not be read has no rows to show; its failure is logged.
    if (report.Failed() || !report.HasNotes() || !importReportListener_) return;
    importReportListener_(path, report, origin);
}

void Controller::AnnounceReread(const std::string& path, const ImportReport& report) {
    AnnounceImportReport(path, report, ReadOrigin::Reread);
}

void Controller::LogImportReport(const ImportReport& report) {
    // Continued rather than cut: the reason a file could not be read comes after its path.
    for (const std::string& line : schedule::Lines(report, kLoggedRows)) {
        if (report.Failed()) {
            log_.AddContinuedFailure({}, line);
        } else {
            log_.AddContinued({}, line);
        }
    }
}

FileCommandResult Controller::OnFileSave() {
    if (CurrentScheduleFile.empty()) {
        // No file holds this table as it stands: the user names one, as for "名前を付けて保存".
        AddLog("%s", "更新するファイルが有りません。"_sj.c_str());
        return OnFileSaveAs();
    }
    const os::FileStatus saved =
        WriteScheduleFile(doc_.table, CurrentScheduleFile, CurrentScheduleEncoding);
    if (!saved) {
        LogSaveFailure(saved.error());
        return FileCommandResult::Failed;
    }
    AddLog("スケジュールデータを上書き保存しました。。(%s)"_sjf,
           os::PathForDisplay(CurrentScheduleFile).c_str());
    return FileCommandResult::Done;
}

FileCommandResult Controller::OnFileSaveAs() {
    std::string path = kDefaultScheduleFileName;
    if (!prompts_.ChooseSaveFile(path)) return FileCommandResult::NotAttempted;
    if (!PathFits(path)) {
        prompts_.ShowMessage(Severity::Error, PathTooLongMessage());
        return FileCommandResult::NotAttempted;
    }
    // A new file is CP932 CSV, as every file the program makes, unless it is named .ics.
    const CsvEncoding encoding =
        HasICalendarName(path) ? CsvEncoding::ICalendar : CsvEncoding::Cp932;
    const os::FileStatus saved = WriteScheduleFile(doc_.table, path, encoding);
    CurrentScheduleFile = path;
    CurrentScheduleEncoding = encoding;
    if (!saved) {
        LogSaveFailure(saved.error());
        return FileCommandResult::Failed;
    }
    AddLog("スケジュールデータ(%s)を保存しました。"_sjf, os::PathForDisplay(path).c_str());
    return FileCommandResult::Done;
}

void Controller::LogSaveFailure(const os::FileError& error) {
    // Continued rather than cut: the reason comes after the path.
    log_.AddContinuedFailure({}, text::Format("スケジュールデータの保存に失敗しました。%s"_sjf,
                                              os::FileErrorText(error).c_str()));
}

int Controller::OnReloadSchedule() {
    AddLog("%s", "スケジュールデータ更新メッセージ処理開始"_sj.c_str());
    // Another program's notice that the schedule changed: the calendar sources too.
    engine_.SyncSources();
    // A copy: nothing below may change the setting, but the read must not depend on that.
    const std::string file = doc_.base.ScheduleFile;
    BackupTable(file);
    if (file.empty()) {
        AddLog("%s", "スケジュールファイルが設定されていません。"_sj.c_str());
        return 0;
    }
    if (!PathFits(file)) {
        log_.AddFailure(PathTooLongLog(), os::PathForDisplay(file).c_str());
        return 0;
    }
    const ImportReport& report = ReadScheduleFile(ScheduleTable::Merge, file);
    if (report.FailedOrCutAtNul()) {
        LogReadFailure("スケジュールデータを読み込みに失敗しました。(%s)"_sjf, file, report);
    } else {
        AddLog("スケジュールデータを読み込みました。(%s)"_sjf, os::PathForDisplay(file).c_str());
    }
    LogImportReport(report);
    // Another program asked for this read, perhaps while nobody watches: the log tells what
    // happened and a notice the rows left out, no dialog waits. A file that could not be read
    // changed nothing.
    if (report.Failed()) return 0;
    if (MayKeepMarked(report)) doc_.table.KeepMarkedEntries();
    SaveWorkingCopy();
    RequestStatusRefresh(StatusPane::Data);
    if (listingRebuilder_) listingRebuilder_();
    AnnounceImportReport(file, report, ReadOrigin::Reread);
    return 0;
}

void Controller::OnScheduleChangedNotice(uint32_t wparam) {
    AddLog("スケジュールデータ更新メッセージ受信 (%08x)"_sjf, wparam);
    // Queued, not run here: the re-read takes its turn after the work already waiting.
    std::weak_ptr<bool> alive = alive_;
    loop_.Post([this, alive] {
        if (alive.lock()) OnReloadSchedule();
    });
}

void Controller::BackupTable(const std::string& scheduleFile) {
    // The empty table of a working copy that could not be read is no backup of anything; the
    // backup of the user's table stays.
    if (doc_.workingCopyUnreadable) return;
    const std::optional<std::string> backup = os::JoinPath(doc_.base.TempDir, schedule::kBackup);
    if (!backup) {
        log_.AddFailure(PathTooLongLog(), os::PathForDisplay(doc_.base.TempDir).c_str());
        log_.AddFailure("スケジュールデータのバックアップに失敗しました。(%s)"_sjf,
                        schedule::kBackup);
        return;
    }
    // The backup is no more open than the schedule file it is read from (private when that
    // cannot be told).
    struct stat st {};
    const unsigned mode = stat(scheduleFile.c_str(), &st) == 0 ? (st.st_mode & 0666) : 0600;
    if (const os::FileStatus written = doc_.table.WriteBackup(*backup, mode); !written) {
        log_.AddContinuedFailure(
            {}, text::Format("スケジュールデータのバックアップに失敗しました。%s"_sjf,
                             os::FileErrorText(written.error()).c_str()));
    }
}

void Controller::CleanUpWorkFolder() {
    const std::vector<std::string> removed = RemoveCrashLeftovers(doc_.base.TempDir);
    if (!removed.empty()) {
        AddLog("前回の異常終了で残ったファイルを削除しました。(%d件)"_sjf,
               static_cast<int>(removed.size()));
    }
}

void Controller::SaveWorkingCopy() {
    workingCopySaveFailure_.clear();
    // A working copy that silently failed to save would bring the old table (and old sent
    // states) back at the next start, so the failure is logged with its reason. One that could
    // not be read at the start is never written over: its reason stands.
    const os::FileStatus saved = doc_.workingCopyUnreadable
                                     ? os::FileStatus(*doc_.workingCopyUnreadable)
                                     : doc_.table.SaveWorkingCopy(doc_.base.TempDir);
    if (saved) return;
    workingCopySaveFailure_ = text::Format("作業用スケジュールデータの保存に失敗しました。%s"_sjf,
                                           os::FileErrorText(saved.error()).c_str());
    // Continued rather than cut: the reason comes after the path.
    log_.AddContinuedFailure({}, workingCopySaveFailure_);
}

}  // namespace zentrova
