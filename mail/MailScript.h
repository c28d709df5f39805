#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/ScriptSyntax.h"

// The texts the mail sender produces, as pure functions of its message fields, so that they can
// be checked without files or processes.
namespace zentrova {
class MailSender;
}  // namespace zentrova

namespace zentrova::mail {

// The mail script (CP932, CR LF line ends) for the sender's message fields. A tab in the
// subject or inside a string of the body travels as vbTab, since a string holds no control
// character. The subject goes on one line (script::SubjectOnOneLine): it is one header line, and
// the marker is no text a reader should see.
std::string ComposeMailScript(const MailSender& m);

// The message fields the sender checks, so that a caller can tell which one was refused.
enum class MailField {
    None,
    SenderName,
    SenderAddress,
    To,
    Cc,
    Bcc,
    Subject,
    Body,
    SmtpServer,
    SmtpUser,
    SmtpPass,
    TlsFingerprint,
    TlsCaFile,
};

// The sender's address and the recipients: a control character in one of them could change who
// gets the mail, so it is refused with a result of its own.
bool IsAddressField(MailField field);

struct MailFieldCheck {
    MailField field = MailField::None;  // None: the fields make a valid script
    std::string message;                // CP932; names the field, never holds its value
};

// The first field that would break the script: a control character in a plain text (a tab is
// allowed in the subject only, and the subject is checked as mailed), or a body that is not one
// string expression.
MailFieldCheck CheckMailFields(const MailSender& m);

// The script holds the SMTP password (UseSmtpServer not 0 and Attestation 1).
bool ScriptCarriesPassword(const MailSender& m);

// "text" with every double quote doubled: one string of the scripting language.
std::string QuoteScriptString(std::string_view text);

// A body expression with every tab inside one of its strings written as vbTab instead.
std::string TabsAsVbTab(std::string_view expression);

// The asynchronous run of the mail host (native paths). With deleteScript the script is removed
// when the mail host has ended, through a fixed shell text that takes both paths as positional
// parameters, so no character of a path is ever parsed by the shell; the mail host's exit code
// is kept. Without it the mail host runs directly.
std::vector<std::string> MailHostCommand(const std::string& mailHost, const std::string& script,
                                         bool deleteScript);

}  // namespace zentrova::mail
