#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/ScriptSyntax.h"

// The texts the mail sender produces, as pure functions of its message fields, so that they can
// be checked without files or processes.
namespace zentrova {

class CMailCtrl;

namespace mail {

// The mail script (CP932, CR LF line ends) for the sender's message fields.
std::string ComposeMailScript(const CMailCtrl& m);

// Empty when the fields make a valid script; otherwise the message (CP932) that names the first
// field that would break it: a line break or other control character in a plain text, or a
// body that is not one string expression. The value itself is never part of the message.
std::string CheckMailFields(const CMailCtrl& m);

// The script holds the SMTP password (UseSmtpServer not 0 and Attestation 1).
bool ScriptCarriesPassword(const CMailCtrl& m);

// "text" with every double quote doubled: one string of the scripting language.
std::string QuoteScriptString(std::string_view text);

// The asynchronous run of the mail host (native paths). With deleteScript the script is removed
// when the mail host has ended, through a fixed shell text that takes both paths as positional
// parameters, so no character of a path is ever parsed by the shell; the mail host's exit code
// is kept. Without it the mail host runs directly.
std::vector<std::string> MailHostCommand(const std::string& mailHost, const std::string& script,
                                         bool deleteScript);

}  // namespace mail
}  // namespace zentrova
