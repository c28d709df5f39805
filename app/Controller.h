#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/DailyLogFile.h"
#include "app/Document.h"
#include "app/NotificationEngine.h"
#include "app/StatusPanes.h"
#include "log/OperationLog.h"
#include "mail/MailSender.h"
#include "outbox/Outbox.h"
#include "ports/EventLoop.h"
#include "ports/Prompts.h"
#include "schedule/ImportReport.h"

namespace zentrova {

// How a schedule file command ended.
enum class FileCommandResult {
    Done,
    Failed,        // logged, with the reason
    NotAttempted,  // the chooser was cancelled or the path refused
};

// The controller behind the main window and the command line: it owns the operation log and the
// notification engine, carries out every command and tells the status panes' texts. It knows
// nothing of Qt: timers and posted work go through EventLoop, questions through Prompts.
class Controller final : private EngineHost {
public:
    Controller(Document& doc, EventLoop& loop, Prompts& prompts);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    Document& GetDocument() { return doc_; }
    // The notification engine: timers, the tick, the daily job, the mail wait, the outbox.
    NotificationEngine& Engine() { return engine_; }
    const NotificationEngine& Engine() const { return engine_; }

    // ---- operation log --------------------------------------------------------------------
    // Appends one time-stamped line; the format is a fixed CP932 text, variable text goes in
    // through %s. Always returns 0.
    int AddLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    template <typename... Args>
    int AddLog(text::CheckedFormat<std::type_identity_t<Args>...> format, Args... args) {
        return log_.Add(format, args...);
    }
    OperationLog& Log() { return log_; }
    // From now on every log line is also appended to the day's file in the work folder, and the
    // files older than LogKeepDays are removed. Once at start, after CleanUpWorkFolder.
    void KeepLogInWorkFolder();
    // The basic settings were changed: a log kept in the work folder follows it there, with
    // the new days to keep. A log that is not kept stays so.
    void OnBaseSettingsChanged();
    const DailyLogFile& LogFile() const { return logFile_; }

    // ---- start-up, status -------------------------------------------------------------------
    // Checks the work folder (made 0700 when missing). When it is not the user's alone, logs
    // why and how to mend it and returns that text (CP932), which the front end also shows;
    // empty when it can be used. Once at start: for a refused folder the front ends skip
    // CleanUpWorkFolder and KeepLogInWorkFolder, the working copy was not read, and nothing
    // is sent (DeliveryProblem).
    std::string CheckWorkFolder();
    // Removes from the work folder what a killed earlier run left there (temporary files,
    // stale mail scripts) and logs one line when there was any. Once at start, while this
    // process holds the single-instance guard.
    void CleanUpWorkFolder();
    // The text of a status pane (CP932).
    std::string StatusText(StatusPane pane) const;
    // Called after the schedule table (Data), the mail state (Mail) or the outbox (Outbox)
    // changed, and when notification starts or stops; the front end re-reads StatusText then.
    void SetStatusListener(std::function<void(StatusPane pane)> listener) {
        statusListener_ = std::move(listener);
    }
    void RequestStatusRefresh(StatusPane pane) override;
    // The calendar sources' pane, as the sources code tells it after each sync and change of
    // the sources (the core does not read them); CP932.
    void SetSourcesStatus(std::string text) {
        sourcesStatus_ = std::move(text);
        RequestStatusRefresh(StatusPane::Sources);
    }
    // Told of a source whose sync failed after one that went well (or its first), with the log
    // line (CP932): the desktop notifies it once, not at every poll while it keeps failing.
    void SetSourceTroubleListener(std::function<void(const std::string& line)> listener) {
        sourceTroubleListener_ = std::move(listener);
    }
    void ReportSourceTrouble(const std::string& line) {
        if (sourceTroubleListener_) sourceTroubleListener_(line);
    }

    // ---- commands ---------------------------------------------------------------------------
    // The menu's commands reach these (and the engine's OnStartStop / OnDigestCommand) through
    // the front end's command table.
    //
    // Schedule file commands. The reads are Done when the file was read (LastImportReport tells
    // what was taken), Failed when nothing was read or the read stopped at a line that begins
    // with NUL; the saves Done when the file was written, Failed (logged with the reason) when
    // not. NotAttempted: the chooser was cancelled or the path refused.
    [[nodiscard]] FileCommandResult OnFileNew();
    [[nodiscard]] FileCommandResult OnFileUpdate();
    [[nodiscard]] FileCommandResult OnFileAdd();
    [[nodiscard]] FileCommandResult OnFileSave();
    [[nodiscard]] FileCommandResult OnFileSaveAs();
    // Re-reads the configured schedule file like an update; returns 0.
    int OnReloadSchedule();
    // Another program announced a changed schedule file: logs the notice and queues the re-read.
    void OnScheduleChangedNotice(uint32_t wparam);
    // The open schedule display dialog's rebuild, called after a reload (empty when none).
    void SetListingRebuilder(std::function<void()> rebuild) {
        listingRebuilder_ = std::move(rebuild);
    }
    // Called after a read that took the file but left rows out, replaced characters or stopped
    // early, with the file's path (native), the report and who asked for the read: a read
    // command of the user, or a re-read nobody may be watching (the reload, the daily job). The
    // desktop program notifies either way and shows the rows in a dialog after a command. Read
    // commands that failed get a message box instead.
    enum class ReadOrigin { Command, Reread };
    using ImportReportListener =
        std::function<void(const std::string& path, const ImportReport&, ReadOrigin origin)>;
    void SetImportReportListener(ImportReportListener listener) {
        importReportListener_ = std::move(listener);
    }
    // Why the latest save of the working copy failed, as logged (CP932); empty when it was
    // written. A command that reads into the table has done its work only when this is empty.
    const std::string& WorkingCopySaveFailure() const { return workingCopySaveFailure_; }
    // Saves the working copy as a read command does after its read, for a change of the table
    // made elsewhere (a calendar source's sync); false when it failed (logged, as above).
    bool SaveTableNow() {
        SaveWorkingCopy();
        return workingCopySaveFailure_.empty();
    }
    // The report of the latest read of a schedule file (command, reload or daily job).
    const ImportReport& LastImportReport() const { return lastImportReport_; }
    std::string CurrentScheduleFile;  // a native path
    // The encoding "上書き保存" writes CurrentScheduleFile in: the one it was read in.
    CsvEncoding CurrentScheduleEncoding = CsvEncoding::Cp932;

    // The communication settings dialog's mail test, split so that a front end can run the
    // blocking send away from its user-interface thread: Prepare logs the start and returns a
    // sender filled from the dialog's values (work folder from the saved settings); the front
    // end calls SendAndWait on it; Finish logs the result (and the sender's MailErrorText, when
    // the send failed) and shows the message. RunMailTest does all three in turn and returns the
    // send's result. The command line logs with LogMailTestResult and prints the message itself.
    std::unique_ptr<MailSender> PrepareMailTest(const MailSettings& dialogValues);
    // The question before the send, naming the address the test goes to (CP932).
    static std::string MailTestQuestion(const MailSettings& dialogValues);
    void FinishMailTest(const MailSendResult& sendResult,
                        const std::string& errorText = std::string());
    // The message the mail test ends with: success, or what kind of failure it was in words with
    // the mail host's line (the server's reply) beneath. Text CP932.
    struct MailTestMessage {
        Severity severity = Severity::Information;
        std::string text;
    };
    MailTestMessage LogMailTestResult(const MailSendResult& sendResult,
                                      const std::string& errorText);
    // The result in words (sent, or the kind of failure with an exit code in words) and the
    // mail host's first line, on one line: as the log and the dialog's result line show it.
    static std::string MailTestResultText(const MailSendResult& sendResult,
                                          const std::string& errorText);
    [[nodiscard]] MailSendResult RunMailTest(const MailSettings& dialogValues);
    // Logs where the SMTP password is kept (the desktop's keyring or the profile, and why not the
    // keyring) or that there is none, never the password: when the settings authenticate with
    // it, or when the load just moved it into the keyring. At start and after the account
    // settings were saved.
    void LogPasswordPlace();

private:
    Document& doc_;
    EventLoop& loop_;
    Prompts& prompts_;
    OperationLog log_;
    DailyLogFile logFile_;
    int logFileListener_ = 0;
    int logFileError_ = 0;  // the errno of the last failed append, reported once
    std::function<void(StatusPane)> statusListener_;
    std::string sourcesStatus_;
    std::function<void(const std::string&)> sourceTroubleListener_;
    std::function<void()> listingRebuilder_;
    ImportReportListener importReportListener_;
    ImportReport lastImportReport_;
    std::string workingCopySaveFailure_;
    // Work posted to the loop holds a weak reference, so it does nothing once the view is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    struct ReadCommand;
    [[nodiscard]] FileCommandResult RunReadCommand(const ReadCommand& command);
    void LogSaveFailure(const os::FileError& error);
    const ImportReport& ReadScheduleFile(ScheduleTable::ReadMode mode,
                                         const std::string& path) override;
    void LogImportReport(const ImportReport& report) override;
    // Hands a read that took the file with notes to the import report listener.
    void AnnounceImportReport(const std::string& path, const ImportReport& report,
                              ReadOrigin origin);
    void AnnounceReread(const std::string& path, const ImportReport& report) override;
    // The failure line of a read: format holds one %s, for the file and the reason.
    void LogReadFailure(text::CheckedFormat<const char*> format, const std::string& path,
                        const ImportReport& report);
    // Writes the table to the backup file with the mode of the schedule file about to be read.
    void BackupTable(const std::string& scheduleFile);
    void SaveWorkingCopy() override;

    // Declared last: it is destroyed first, while the log and the listeners it reports to are
    // still there.
    NotificationEngine engine_;
};

}  // namespace zentrova
