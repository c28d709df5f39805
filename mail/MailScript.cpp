#include "mail/MailScript.h"

#include "mail/MailSender.h"
#include "os/Paths.h"
#include "script/ScriptSyntax.h"
#include "script/ScriptText.h"
#include "text/Format.h"
#include "text/Literal.h"
#include "text/Quotes.h"

namespace zentrova::mail {
namespace {

constexpr const char* kLineEnd = "\r\n";

bool HasControlCharacter(std::string_view s, bool tabAllowed) {
    for (unsigned char c : s) {
        if ((c < 0x20 && !(tabAllowed && c == '\t')) || c == 0x7F) return true;
    }
    return false;
}

bool Present(const std::optional<std::string>& s) { return s && !s->empty(); }

// The two-line form in which the script sets one configuration field.
std::string FieldLines(std::string_view name, const std::string& value) {
    std::string s = "sMail.Configuration.Fields.Item _";
    s += kLineEnd;
    s += "  (\"";
    s += script::kConfigurationNamespace;
    s += name;
    s += "\") = ";
    s += value;
    s += kLineEnd;
    return s;
}

// The string expression for a text that may hold tabs: quoted pieces joined by "& vbTab &".
std::string ScriptTextExpression(std::string_view text) {
    return TabsAsVbTab(QuoteScriptString(text));
}

}  // namespace

std::string QuoteScriptString(std::string_view text) {
    std::string s = "\"";
    text::AppendDoublingQuotes(s, text);
    s += '"';
    return s;
}

std::string TabsAsVbTab(std::string_view expression) {
    std::string s;
    bool inString = false;
    // Neither a quote nor a tab can be the second byte of a CP932 character, so a byte-wise
    // scan sees every string boundary; a doubled quote closes and reopens, which changes nothing.
    for (char c : expression) {
        if (c == '"') inString = !inString;
        if (inString && c == '\t') {
            s += "\" & vbTab & \"";
        } else {
            s += c;
        }
    }
    return s;
}

bool IsAddressField(MailField field) {
    return field == MailField::SenderAddress || field == MailField::To || field == MailField::Cc ||
           field == MailField::Bcc;
}

bool ScriptCarriesPassword(const MailSender& m) {
    return m.Account.UseSmtpServer != 0 && m.Account.Attestation == 1;
}

std::string ComposeMailScript(const MailSender& m) {
    const MailSettings& a = m.Account;
    std::string s = "Set sMail = CreateObject(\"CDO.Message\")";
    s += kLineEnd;
    s += "sMail.From = ";
    s += a.Name.empty() ? QuoteScriptString(a.FromAddress)
                        : QuoteScriptString(a.Name + "<" + a.FromAddress + ">");
    s += kLineEnd;
    s += "sMail.To = " + QuoteScriptString(m.MailTo) + kLineEnd;
    if (Present(m.MailCc)) s += "sMail.Cc = " + QuoteScriptString(*m.MailCc) + kLineEnd;
    if (Present(m.MailBcc)) s += "sMail.Bcc = " + QuoteScriptString(*m.MailBcc) + kLineEnd;
    s += "sMail.Subject = " + ScriptTextExpression(script::SubjectOnOneLine(m.MailSubject)) +
         kLineEnd;
    // The body is already a string expression; the empty piece after vbCrLf ends it with a
    // line break.
    s += "sMail.TextBody = ";
    s += m.MailBody.empty() ? QuoteScriptString("メール本文が有りません。"_sj)
                            : TabsAsVbTab(m.MailBody);
    s += " & vbCrLf & \"\"";
    s += kLineEnd;
    if (a.UseSmtpServer != 0) {
        s += FieldLines("sendusing", "2");
        s += FieldLines("smtpserver", QuoteScriptString(a.SmtpServer));
        s += FieldLines("smtpserverport", std::to_string(a.SmtpServerPort));
        if (a.Attestation == 1) {
            s += FieldLines("smtpauthenticate", "1");
            s += FieldLines("sendusername", QuoteScriptString(a.SmtpUser));
            s += FieldLines("sendpassword", QuoteScriptString(a.SmtpPass));
        }
        if (!a.TlsFingerprint.empty())
            s += FieldLines(script::kFieldTlsFingerprint, QuoteScriptString(a.TlsFingerprint));
        // CheckMailFields made sure that the script's code page can hold the path.
        if (!a.TlsCaFile.empty())
            s += FieldLines(script::kFieldTlsCaFile,
                            QuoteScriptString(os::DomainPath(a.TlsCaFile).value_or(std::string())));
        s += "sMail.Configuration.Fields.Update";
        s += kLineEnd;
    }
    s += "sMail.Send";
    s += kLineEnd;
    return s;
}

MailFieldCheck CheckMailFields(const MailSender& m) {
    struct Field {
        MailField id;
        const std::string* value;
        const std::string& label;
    };
    const std::string none;
    const std::string subject = script::SubjectOnOneLine(m.MailSubject);
    const MailSettings& a = m.Account;
    const bool smtp = a.UseSmtpServer != 0;
    const bool auth = ScriptCarriesPassword(m);
    // Only the fields that go into the script are checked: an unused password may hold anything.
    const Field fields[] = {
        {MailField::SenderName, &a.Name, "差出人の名前"_sj},
        {MailField::SenderAddress, &a.FromAddress, "差出人のアドレス"_sj},
        {MailField::To, &m.MailTo, "宛先(To)"_sj},
        {MailField::Cc, Present(m.MailCc) ? &*m.MailCc : &none, "宛先(Cc)"_sj},
        {MailField::Bcc, Present(m.MailBcc) ? &*m.MailBcc : &none, "宛先(Bcc)"_sj},
        {MailField::Subject, &subject, "件名"_sj},
        {MailField::SmtpServer, smtp ? &a.SmtpServer : &none, "SMTPサーバー名"_sj},
        {MailField::SmtpUser, auth ? &a.SmtpUser : &none, "SMTPアカウント名"_sj},
        {MailField::SmtpPass, auth ? &a.SmtpPass : &none, "SMTPパスワード"_sj},
        {MailField::TlsFingerprint, smtp ? &a.TlsFingerprint : &none,
         "証明書のフィンガープリント"_sj},
        {MailField::TlsCaFile, smtp ? &a.TlsCaFile : &none, "CA証明書ファイル"_sj},
    };
    for (const auto& f : fields) {
        if (HasControlCharacter(*f.value, f.id == MailField::Subject)) {
            return {f.id,
                    text::Format(
                        "%sに改行などの制御文字が含まれているため、メールを送信できません。"_sjf,
                        f.label.c_str())};
        }
    }
    // The script is CP932 text and the mail host reads the path back from it.
    if (smtp && !os::DomainPath(a.TlsCaFile)) {
        return {
            MailField::TlsCaFile,
            "CA証明書ファイルの名前に使用できない文字が含まれているため、メールを送信できません。"_sj};
    }
    if (!m.MailBody.empty() && !script::IsStringExpression(TabsAsVbTab(m.MailBody))) {
        return {MailField::Body,
                "本文が正しい文字列式になっていないため、メールを送信できません。"_sj};
    }
    return {};
}

std::vector<std::string> MailHostCommand(const std::string& mailHost, const std::string& script,
                                         bool deleteScript) {
    if (!deleteScript) return {mailHost, script};
    // $1 and $2 are data to the shell: quotes, $, backquotes or line breaks in a path change
    // nothing. "--" keeps a path that starts with "-" from being read as an option of rm.
    return {"/bin/sh",
            "-c",
            "\"$1\" \"$2\"; status=$?; rm -f -- \"$2\"; exit \"$status\"",
            "zentrova-mailhost-run",
            mailHost,
            script};
}

}  // namespace zentrova::mail
