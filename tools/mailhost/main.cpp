// zentrova-mailhost SCRIPT: runs one mail script written by the mail sender. It reads the
// script (never running anything it says), composes the MIME message and sends it: over SMTP
// when the script configures a server, else through the local sendmail.
//
// Success: no output, exit 0. Failure: one line on stderr that says what went wrong, and a
// sysexits.h code that says its kind. The line is CP932 for the program that reads it back, and
// UTF-8 when stderr is a terminal, where a person reads it.
#include <fcntl.h>
#include <signal.h>
#include <sysexits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os/FileDescriptor.h"
#include "os/FileRead.h"
#include "os/Paths.h"
#include "script/ScriptSyntax.h"
#include "text/Encoding.h"
#include "text/Format.h"
#include "text/Literal.h"
#include "tools/mailhost/Addresses.h"
#include "tools/mailhost/Message.h"
#include "tools/mailhost/ScriptReader.h"
#include "tools/mailhost/TlsTrust.h"
#include "tools/mailhost/Transport.h"
#include "version/Version.h"

namespace zentrova::mailhost {
namespace {

// The limit is 1 << 20 = 1,048,576 bytes, and the check runs after each append, so a script of
// exactly that size is still accepted, while one more byte fails with EX_DATAERR.
constexpr std::size_t kMaxScriptBytes = 1 << 20;

// The text is kept here as UTF-8 and converted to CP932 at print time when stdout is not a
// terminal, following the same rule that Report applies to stderr.
constexpr char kHelp[] =
    "usage: zentrova-mailhost SCRIPT\n"
    "       zentrova-mailhost --version\n"
    "\n"
    "Sends the mail that one mail script of Zentrova describes. Zentrova writes the script into\n"
    "its work folder and runs this program on it; it is not meant to be run by hand, except to\n"
    "try a script again. The script is only read, never run: the sender, the recipients, the\n"
    "subject, the body and the SMTP settings are taken from its assignments.\n"
    "\n"
    "With an SMTP server in the script the mail goes over SMTP (STARTTLS when offered), else to\n"
    "the local sendmail ($SENDMAIL, default /usr/sbin/sendmail).\n"
    "\n"
    "Success prints nothing and exits 0. A failure prints one line that names the step and the\n"
    "server's reply, UTF-8 on a terminal and CP932 otherwise (for Zentrova), and exits with a\n"
    "sysexits.h code for its kind: 75 (EX_TEMPFAIL) the server or sendmail is not reachable or\n"
    "busy, try again later; 74 (EX_IOERR) the outcome is unknown, the message may have been\n"
    "taken; 64 to 78 otherwise (bad script, refused address or login, bad settings), where\n"
    "trying again does not help.\n"
    "\n"
    "Environment: SENDMAIL names the local sendmail.\n";

// Messages arrive in CP932 and are converted only for a terminal. Control bytes are then replaced,
// so an embedded newline such as "a\nb" prints as "a?b" and the report stays one line. Bytes at or
// above 0x80 pass untouched, so multibyte text survives. The exit code is returned so that callers
// can write return Report(...).
int Report(const Failure& f) {
    std::string line = isatty(STDERR_FILENO) ? text::Cp932ToUtf8(f.message) : f.message;
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    return f.exitCode;
}

// The whole file is loaded into memory. The shown form of the path appears in every message. An
// open or read error gives EX_NOINPUT with the strerror text, and an oversized file gives
// EX_DATAERR.
std::optional<std::string> ReadScript(const char* path, Failure* failure,
                                      const std::string& shown) {
    const os::FileDescriptor fd(open(path, O_RDONLY | O_CLOEXEC));
    std::string data;
    int err = 0;
    if (!fd.valid()) {
        // errno is captured at once, before any later call can overwrite it.
        err = errno;
    } else {
        char buf[65536];
        for (;;) {
            const ssize_t n = os::ReadSome(fd.get(), buf, sizeof buf);
            // A negative result records the error and then leaves through the n <= 0 break, like
            // end of file. Any bytes read before the error are dropped because err is now nonzero.
            if (n < 0) err = errno;
            if (n <= 0) break;
            data.append(buf, static_cast<std::size_t>(n));
            if (data.size() > kMaxScriptBytes) {
                *failure = {EX_DATAERR,
                            text::Format("スクリプトが大きすぎます (%s)"_sjf, shown.c_str())};
                return std::nullopt;
            }
        }
    }
    if (err != 0) {
        *failure = {EX_NOINPUT, text::Format("スクリプトを読めません (%s): %s"_sjf, shown.c_str(),
                                             std::strerror(err))};
        return std::nullopt;
    }
    return data;
}

std::string Utf8(const std::string& cp932) { return text::Cp932ToUtf8(cp932); }

// The mailboxes of an address list; a piece that is no usable address fails the whole run.
std::optional<Failure> AddList(const std::string& cp932, std::vector<Mailbox>& into) {
    // The first unusable address ends the loop. Mailboxes appended before it stay in into, but the
    // caller abandons the whole run anyway.
    for (auto& m : ParseMailboxList(Utf8(cp932))) {
        if (!IsUsableAddress(m.address)) {
            return Failure{EX_DATAERR, text::Format("宛先のアドレスが正しくありません (%s)"_sjf,
                                                    text::Utf8ToCp932(m.address).c_str())};
        }
        into.push_back(std::move(m));
    }
    return std::nullopt;
}

// Each address once in the envelope, however often To, Cc and Bcc name it.
void AddRecipients(const std::vector<Mailbox>& list, std::vector<std::string>& envelope) {
    for (const auto& m : list) {
        bool seen = false;
        // The search is case-insensitive over the whole envelope, and the first spelling wins. For
        // example, "A@x" in To and "a@X" in Bcc leave only "A@x".
        for (const auto& e : envelope) seen = seen || script::EqualsIgnoreCase(e, m.address);
        if (!seen) envelope.push_back(m.address);
    }
}

std::optional<Failure> ServerOf(const MailJob& job, SmtpServer& server) {
    // Only sendusing 2 is accepted. An absent value gets its own message, so a missing setting and
    // an unsupported one can be told apart.
    if (job.sendUsing != 2) {
        return Failure{
            EX_CONFIG,
            job.sendUsing
                ? text::Format("送信方法 sendusing=%lld には対応していません"_sjf, *job.sendUsing)
                : "送信方法 (sendusing) が指定されていません"_sj};
    }
    if (job.server.empty()) return Failure{EX_CONFIG, "SMTPサーバーが指定されていません"_sj};
    // An absent port counts as 0, which passes the range check and becomes 25 when the server is
    // filled in below.
    long long port = job.port.value_or(0);
    if (port < 0 || port > 65535) {
        return Failure{EX_CONFIG,
                       text::Format("SMTPポート番号が正しくありません (%lld)"_sjf, port)};
    }
    // An absent smtpauthenticate means no login. A value of 1 requires a user name, but an empty
    // password is allowed.
    long long auth = job.authenticate.value_or(0);
    if (auth != 0 && auth != 1) {
        return Failure{
            EX_CONFIG,
            text::Format("認証方式 smtpauthenticate=%lld には対応していません"_sjf, auth)};
    }
    if (auth == 1 && job.user.empty())
        return Failure{EX_CONFIG, "SMTPアカウント名が指定されていません"_sj};
    // server is written before the CA check can still fail. It may therefore be partly filled when
    // a Failure is returned, and the caller then never uses it.
    if (!job.tlsFingerprint.empty()) {
        auto pin = NormalizeFingerprint(job.tlsFingerprint);
        if (!pin) {
            return Failure{
                EX_CONFIG,
                "証明書のフィンガープリントが正しくありません (SHA-256 の16進数64桁)"_sj};
        }
        server.tlsFingerprint = *pin;
    }
    if (!job.tlsCaFile.empty()) {
        auto native = os::NativePath(job.tlsCaFile);
        if (!native) return Failure{EX_CONFIG, "CA証明書ファイルのパスが正しくありません"_sj};
        server.caFile = *native;
    }
    server.host = job.server;
    server.port = port == 0 ? 25 : static_cast<long>(port);  // 0: the standard port
    server.authenticate = auth == 1;
    server.user = job.user;
    server.password = job.password;
    return std::nullopt;
}

std::optional<Failure> Deliver(const MailJob& job) {
    OutgoingMail mail;
    // An empty address and an unusable one are reported separately, so the message tells a missing
    // sender from a malformed one.
    mail.from = ParseMailbox(Utf8(job.from));
    if (mail.from.address.empty()) return Failure{EX_DATAERR, "差出人のアドレスがありません"_sj};
    if (!IsUsableAddress(mail.from.address)) {
        return Failure{EX_DATAERR, text::Format("差出人のアドレスが正しくありません (%s)"_sjf,
                                                text::Utf8ToCp932(mail.from.address).c_str())};
    }
    std::vector<Mailbox> bcc;
    // Bcc mailboxes go into a local vector rather than into mail. They reach only the envelope,
    // because ComposeMessage receives mail alone.
    for (auto [list, into] :
         {std::pair{&job.to, &mail.to}, {&job.cc, &mail.cc}, {&job.bcc, &bcc}}) {
        if (auto f = AddList(*list, *into)) return f;
    }
    std::vector<std::string> envelope;
    // The order To, Cc, Bcc decides which spelling of a repeated address is kept.
    AddRecipients(mail.to, envelope);
    AddRecipients(mail.cc, envelope);
    AddRecipients(bcc, envelope);
    // The envelope can be empty only when all three lists parsed to nothing.
    if (envelope.empty()) return Failure{EX_DATAERR, "宛先がありません"_sj};
    mail.subject = Utf8(job.subject);
    mail.body = Utf8(job.body);

    const TimeLimits limits = TimeLimits::FromEnvironment();
    // The sendmail path gets LF line ends and never reads the SMTP settings. The SMTP path
    // validates them first and composes with CRLF.
    if (!job.configured) {
        return SendWithSendmail(mail.from.address, envelope, ComposeMessage(mail, LineEnds::Lf),
                                limits);
    }
    SmtpServer server;
    if (auto f = ServerOf(job, server)) return f;
    return SendSmtp(server, mail.from.address, envelope, ComposeMessage(mail, LineEnds::Crlf),
                    limits);
}

// The help and version options are recognised only as the single argument. Any other argument
// count is a usage error with EX_USAGE.
int Run(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(isatty(STDOUT_FILENO) ? kHelp : text::Utf8ToCp932(kHelp).c_str(), stdout);
        return EX_OK;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zentrova-mailhost %s\n", kVersion);
        return EX_OK;
    }
    if (argc != 2) return Report({EX_USAGE, "使い方: zentrova-mailhost SCRIPT"_sj});
    const std::string shown = os::PathForDisplay(argv[1]);
    // The code starts at 0, and ReadScript or ReadMailScript fill in the failure before returning
    // empty.
    Failure failure{0, {}};
    // Each step returns as soon as it fails, so a job is parsed only from a fully read script, and
    // delivery runs only on a parsed job.
    auto script = ReadScript(argv[1], &failure, shown);
    if (!script) return Report(failure);
    auto job = ReadMailScript(*script, shown, &failure);
    if (!job) return Report(failure);
    // Deliver returns an empty optional on success, which ends here with no output and EX_OK.
    if (auto f = Deliver(*job)) return Report(*f);
    return EX_OK;
}

}  // namespace
}  // namespace zentrova::mailhost

int main(int argc, char** argv) {
    // A connection the server drops must end as an error line, not as a silent death by signal.
    signal(SIGPIPE, SIG_IGN);
    // The exit status is one of the sysexits.h codes, which tells the calling program whether
    // trying again can help.
    int rc = zentrova::mailhost::Run(argc, argv);
    return rc;
}
