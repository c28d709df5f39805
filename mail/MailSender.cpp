#include "mail/MailSender.h"

#include <sysexits.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

#include "mail/MailScript.h"
#include "os/Folder.h"
#include "os/Paths.h"
#include "os/RegularFile.h"
#include "script/ScriptSyntax.h"
#include "text/ByteLimits.h"
#include "text/Encoding.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova {
namespace {

constexpr int kSyncWaitMs = script::kMailHostWaitSeconds * 1000;
constexpr std::size_t kErrorTextBytes = text::kShortTextBytes;

// Tags of the living senders. The tag comes from the sender's address; folding 64 bits into 32
// could in principle collide, and two living senders must never share their files.
std::mutex tagMutex;
std::set<std::uint32_t>& TagsInUse() {
    static std::set<std::uint32_t> tags;
    return tags;
}

std::string MakeTag(const void* self) {
    auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(self));
    auto tag = static_cast<std::uint32_t>(a ^ (a >> 32));
    std::lock_guard<std::mutex> lock(tagMutex);
    while (!TagsInUse().insert(tag).second) ++tag;
    return text::Format("%08X", tag);
}

void DropTag(const std::string& tag) {
    std::lock_guard<std::mutex> lock(tagMutex);
    TagsInUse().erase(static_cast<std::uint32_t>(std::strtoul(tag.c_str(), nullptr, 16)));
}

// The mail host beside the running program (the build tree), else where the installation puts
// it, off PATH, relative to the program's own folder (ZENTROVA_MAILHOST_FROM_BIN); unless
// ZENTROVA_MAILHOST names another.
std::string MailHostPath() {
    if (const char* env = std::getenv("ZENTROVA_MAILHOST"); env && *env) {
        std::string path = env;
        // A bare name would be looked up along PATH by the shell but not by posix_spawn.
        return path.find('/') == std::string::npos ? "./" + path : path;
    }
    const std::optional<std::string> self = os::ReadSymbolicLink("/proc/self/exe");
    if (!self) return {};
    const std::string folder = self->substr(0, self->rfind('/') + 1);
    const std::string beside = folder + "zentrova-mailhost";
    if (os::IsExecutable(beside)) return beside;
    return folder + ZENTROVA_MAILHOST_FROM_BIN "/zentrova-mailhost";
}

// The path of a file of this sender in folder; nothing when it would be too long.
std::optional<std::string> SenderFile(const std::string& folder, const std::string& tag,
                                      const char* extension) {
    return os::JoinPath(folder, MailSender::kScriptPrefix + tag + extension);
}

using Kind = MailSendResult::Kind;
constexpr MailSendResult kAddressRefused{Kind::AddressRefused, -2};
constexpr MailSendResult kNotPrepared{Kind::NotPrepared, -1};
constexpr MailSendResult kNotStarted{Kind::NotStarted, MailSender::kStartFailed};

std::string StartFailureText(const std::string& mailHost, int err) {
    return text::Format("メール送信プログラムを起動できません (%s): %s"_sjf,
                        os::PathForDisplay(mailHost).c_str(), std::strerror(err));
}

}  // namespace

SendOutcome OutcomeOfExitCode(int exitCode) {
    switch (exitCode) {
        case 0:
            return SendOutcome::Delivered;
        case EX_TEMPFAIL:
            return SendOutcome::TryAgain;
        case EX_IOERR:
        case -1:
            return SendOutcome::Unknown;
        default:
            // Beyond 128 a shell reports a signal; kStillRunning is one of them too.
            return exitCode > 128 ? SendOutcome::Unknown : SendOutcome::Refused;
    }
}

MailFailure ClassifyMailFailure(const MailSendResult& result, const std::string& errorText) {
    if (result.Sent()) return MailFailure::None;
    if (result.kind == MailSendResult::Kind::StillRunning) return MailFailure::Connection;
    if (result.kind != MailSendResult::Kind::Ended &&
        result.kind != MailSendResult::Kind::StatusLost)
        return MailFailure::Other;
    // The exit codes that name one kind whatever the step (a sendmail's own code included).
    switch (result.kind == MailSendResult::Kind::Ended ? result.code : -1) {
        case EX_NOPERM:
            return MailFailure::Login;
        case EX_NOUSER:
            return MailFailure::Recipient;
        case EX_NOHOST:
            return MailFailure::Connection;
        default:
            break;
    }
    // A temporary refusal (75) or a permanent failure of another kind (69, 78) says which step
    // failed with the first word of its line.
    const auto startsWith = [&errorText](std::string_view step) {
        return errorText.compare(0, step.size(), step) == 0;
    };
    if (startsWith("AUTH")) return MailFailure::Login;
    if (startsWith("RCPT TO")) return MailFailure::Recipient;
    if (startsWith("connect ") || startsWith("TLS ") || startsWith("STARTTLS "))
        return MailFailure::Connection;
    return MailFailure::Other;
}

SendOutcome MailSender::Outcome() const {
    // No status: none was held, or its status went elsewhere.
    if (MailHostExitCode < 0)
        return MailErrorText.empty() ? SendOutcome::Delivered : SendOutcome::Unknown;
    return OutcomeOfExitCode(MailHostExitCode);
}

MailSender::MailSender() : FileTag(MakeTag(this)) {}

MailSender::~MailSender() {
    if (process_) process_->Release();
    pending_.reset();
    DropTag(FileTag);
}

void MailSender::ReapReleasedProcesses() { os::Process::ReapReleased(); }

std::optional<MailSendResult> MailSender::PrepareScript(bool inBackground, ScriptFiles& files) {
    MailErrorText.clear();
    MailHostExitCode = -1;
    RefusedField = mail::MailField::None;
    workFolder_ = WorkFolder;
    ReapReleasedProcesses();

    // Refused before anything is written: a broken script would only come back as a syntax
    // error, or worse, as a different message.
    if (mail::MailFieldCheck refusal = mail::CheckMailFields(*this);
        refusal.field != mail::MailField::None) {
        MailErrorText = refusal.message;
        RefusedField = refusal.field;
        return mail::IsAddressField(refusal.field) ? kAddressRefused : kNotPrepared;
    }
    auto script = SenderFile(WorkFolder, FileTag, kScriptExtension);
    auto log = SenderFile(WorkFolder, FileTag, ".log");
    const bool password = mail::ScriptCarriesPassword(*this);
    const bool deleteScript = password || (inBackground && TempFileDelete == 1);
    // Noted before the file exists, so that no signal finds it written but not noted.
    pending_.reset();
    if (script && deleteScript) pending_.emplace(*script);
    // The script is made afresh, readable by the user only: it may carry the password.
    const os::FileStatus written =
        (script && log) ? os::WritePrivateFile(*script, mail::ComposeMailScript(*this))
                        : os::FileErrorFromErrno(ENAMETOOLONG, WorkFolder);
    if (!written) {
        const int err = written.error().error;
        pending_.reset();
        MailErrorText =
            text::Format("メールスクリプトを作成できません: %s"_sjf, std::strerror(err));
        return kNotPrepared;
    }
    files = {*script, *log, deleteScript};
    return std::nullopt;
}

MailSendResult MailSender::SendAndWait() {
    ScriptFiles files;
    if (std::optional<MailSendResult> refused = PrepareScript(false, files)) return *refused;
    const std::string mailHost = MailHostPath();
    int err = 0;
    std::optional<os::Process> p;
    if (!os::IsExecutable(mailHost)) {
        err = errno;
    } else {
        p = os::Process::Spawn({mailHost, files.script}, {.outputPath = files.log}, &err);
        if (p && pending_) pending_->SetMailHost(p->Pid());
    }
    MailSendResult result = kNotStarted;
    if (!p) {
        MailErrorText = StartFailureText(mailHost, err);
    } else {
        os::Process::Status st = p->Poll(kSyncWaitMs);
        bool said = TakeFirstLogLine(files.log);
        if (st.state == os::Process::State::Running) {
            p->Release();
            result = {Kind::StillRunning, kStillRunning};
            MailHostExitCode = kStillRunning;
        } else if (st.state == os::Process::State::Exited) {
            result = {Kind::Ended, st.exitCode};
            MailHostExitCode = st.exitCode;
        } else {
            // Its status went elsewhere: the log is the only witness.
            result = {Kind::StatusLost, said ? 1 : 0};
        }
    }
    // Only the password makes a waited-for script go (a script that stays is removed by the
    // start-up clean-up).
    if (files.deleteScript) (void)os::RemoveFile(files.script);
    pending_.reset();
    return result;
}

MailSendResult MailSender::Start() {
    ScriptFiles files;
    if (std::optional<MailSendResult> refused = PrepareScript(true, files)) return *refused;
    const std::string mailHost = MailHostPath();
    int err = 0;
    // The shell form would turn a missing mail host into a log line; check first so that a
    // start that cannot succeed is reported as a failure at once.
    if (!os::IsExecutable(mailHost)) {
        err = errno;
    } else if (auto p = os::Process::Spawn(
                   mail::MailHostCommand(mailHost, files.script, files.deleteScript),
                   {.outputPath = files.log}, &err)) {
        process_ = std::move(p);
        return {Kind::Running, 1};
    }
    MailErrorText = StartFailureText(mailHost, err);
    // A script that stays is removed by the start-up clean-up.
    if (files.deleteScript) (void)os::RemoveFile(files.script);
    pending_.reset();
    return kNotStarted;
}

os::FileDescriptor MailSender::MailHostExitNotice() const {
    return process_ ? process_->ExitNotice() : os::FileDescriptor();
}

MailProgress MailSender::CheckMailResult(int maxWaitMs) {
    ReapReleasedProcesses();
    if (!process_) return MailProgress::EndedQuietly;
    os::Process::Status st = process_->Poll(maxWaitMs);
    if (st.state == os::Process::State::Running) return MailProgress::Running;
    process_.reset();
    pending_.reset();  // the mail host's wrapper has removed it
    if (st.state == os::Process::State::Exited) MailHostExitCode = st.exitCode;
    auto log = SenderFile(workFolder_, FileTag, ".log");
    if (log && TakeFirstLogLine(*log)) return MailProgress::EndedWithError;
    // A mail host that was killed or crashed leaves no line; its status still tells.
    if (st.state == os::Process::State::Exited && st.exitCode != 0) {
        MailErrorText =
            text::Format("メール送信プログラムが異常終了しました (終了コード %d)"_sjf, st.exitCode);
        return MailProgress::EndedWithError;
    }
    return MailProgress::EndedQuietly;
}

void MailSender::ReleaseMailProcess() {
    if (process_) process_->Release();
    process_.reset();
    pending_.reset();  // the mail host's wrapper removes it when it ends
}

bool MailSender::TakeFirstLogLine(const std::string& nativeLogPath) {
    // kErrorTextBytes of text where CR LF counts as one: a few more raw bytes than that suffice.
    const std::optional<std::string> start = os::ReadFileStart(nativeLogPath, kErrorTextBytes + 8);
    if (!start) return false;
    std::string_view raw(*start);
    std::size_t lf = raw.find('\n');
    std::string content(raw.substr(0, lf));
    if (lf != std::string_view::npos && !content.empty() && content.back() == '\r')
        content.pop_back();
    if (content.empty()) return false;
    // The first line keeps its line end (read as one LF) when it fits in kErrorTextBytes.
    std::string line = content;
    if (lf != std::string_view::npos && content.size() < kErrorTextBytes) line += '\n';
    text::CutCp932(line, kErrorTextBytes);
    MailErrorText = line;
    return true;
}

std::string mail::WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace zentrova
