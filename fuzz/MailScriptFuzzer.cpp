// libFuzzer target: the mail host's script reader, alone and against the sender's scripts.
//
// The raw input is read as a script (no crash, no overrun, whatever it holds). Then the same
// bytes fill the sender's message fields; whenever the sender accepts the fields, the script it
// composes must read back, and the mail host must see exactly the fields the sender was given.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mail/MailScript.h"
#include "mail/MailSender.h"
#include "script/ScriptText.h"
#include "tools/mailhost/MailJob.h"
#include "tools/mailhost/ScriptReader.h"

namespace {

using zentrova::MailSender;

// Texts in the fields stay short so that the fuzzer spends its time on their bytes.
constexpr size_t kMaxField = 64;

void Expect(bool ok, const char* what, const std::string& script) {
    if (ok) return;
    std::fprintf(stderr, "mail script round trip: %s\n--- script ---\n%s\n", what, script.c_str());
    std::abort();
}

// A body as the sender gets it: text pieces as script strings joined by line breaks. Returns
// the value the mail host must evaluate it to (the sender adds a final line break).
std::string FillBody(FuzzedDataProvider& in, MailSender& m) {
    const int pieces = in.ConsumeIntegralInRange(0, 3);
    std::string value;
    for (int i = 0; i < pieces; ++i) {
        const std::string piece = in.ConsumeRandomLengthString(kMaxField);
        if (i > 0) {
            m.MailBody += " & vbCrLf & ";
            value += "\r\n";
        }
        m.MailBody += zentrova::mail::QuoteScriptString(piece);
        value += piece;
    }
    return value + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    zentrova::mailhost::Failure failure{};
    (void)zentrova::mailhost::ReadMailScript(raw, "raw.vbs", &failure);

    FuzzedDataProvider in(data, size);
    MailSender m;
    m.Account.Name = in.ConsumeRandomLengthString(kMaxField);
    m.Account.FromAddress = in.ConsumeRandomLengthString(kMaxField);
    m.MailTo = in.ConsumeRandomLengthString(kMaxField);
    if (in.ConsumeBool()) m.MailCc = in.ConsumeRandomLengthString(kMaxField);
    if (in.ConsumeBool()) m.MailBcc = in.ConsumeRandomLengthString(kMaxField);
    m.MailSubject = in.ConsumeRandomLengthString(kMaxField);
    m.Account.UseSmtpServer = in.ConsumeIntegralInRange(0, 1);
    m.Account.Attestation = in.ConsumeIntegralInRange(0, 1);
    m.Account.SmtpServer = in.ConsumeRandomLengthString(kMaxField);
    m.Account.SmtpServerPort = in.ConsumeIntegralInRange(0, 65535);
    m.Account.SmtpUser = in.ConsumeRandomLengthString(kMaxField);
    m.Account.SmtpPass = in.ConsumeRandomLengthString(kMaxField);
    m.Account.TlsFingerprint = in.ConsumeRandomLengthString(kMaxField);
    m.Account.TlsCaFile = in.ConsumeRandomLengthString(kMaxField);
    const std::string bodyValue = FillBody(in, m);
    if (zentrova::mail::CheckMailFields(m).field != zentrova::mail::MailField::None) return 0;

    const std::string script = zentrova::mail::ComposeMailScript(m);
    auto job = zentrova::mailhost::ReadMailScript(script, "composed.vbs", &failure);
    Expect(job.has_value(), "the mail host refuses a script the sender wrote", script);
    const std::string from = m.Account.Name.empty()
                                 ? m.Account.FromAddress
                                 : m.Account.Name + "<" + m.Account.FromAddress + ">";
    Expect(job->from == from, "From differs", script);
    Expect(job->to == m.MailTo, "To differs", script);
    Expect(job->cc == m.MailCc.value_or(""), "Cc differs", script);
    Expect(job->bcc == m.MailBcc.value_or(""), "Bcc differs", script);
    Expect(job->subject == zentrova::script::SubjectOnOneLine(m.MailSubject), "Subject differs",
           script);
    if (!m.MailBody.empty()) Expect(job->body == bodyValue, "the body differs", script);
    Expect(job->configured == (m.Account.UseSmtpServer != 0), "the configuration block differs",
           script);
    if (m.Account.UseSmtpServer != 0) {
        Expect(job->server == m.Account.SmtpServer, "the server differs", script);
        Expect(job->port == m.Account.SmtpServerPort, "the port differs", script);
        Expect(job->tlsFingerprint == m.Account.TlsFingerprint &&
                   job->tlsCaFile == m.Account.TlsCaFile,
               "the TLS trust differs", script);
        if (m.Account.Attestation == 1) {
            Expect(job->user == m.Account.SmtpUser && job->password == m.Account.SmtpPass,
                   "the account differs", script);
        }
    }
    return 0;
}
