/*
 * Checks whether the mail settings can send anything. The sender address is checked first; then
 * either the SMTP server name or, without SMTP, whether the local sendmail program is executable.
 */
#include "outbox/DeliveryCheck.h"

#include <cstdlib>

#include "os/Paths.h"
#include "os/RegularFile.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova {

std::string SendmailPath() {
    const char* env = std::getenv("SENDMAIL");
    // An empty SENDMAIL is treated as unset.
    return env && *env ? env : "/usr/sbin/sendmail";
}

std::string DeliveryConfigProblem(const MailSettings& mail) {
    if (mail.FromAddress.empty()) return "送信元のメールアドレスが設定されていません。"_sj;
    if (mail.UseSmtpServer != 0) {
        if (mail.SmtpServer.empty()) return "SMTPサーバーが設定されていません。"_sj;
        return {};
    }
    const std::string sendmail = SendmailPath();
    // Any problem found is reported with the path in display form.
    if (os::IsExecutable(sendmail)) return {};
    return text::Format("SMTPサーバー未設定で sendmail (%s) も有りません。"_sjf,
                        os::PathForDisplay(sendmail).c_str());
}

std::string NoRecipientWarning(const NoticeSettings& notice, bool entryHasTo) {
    if (!notice.ToAddress.empty() || entryHasTo) return {};
    return "送信先アドレスが設定されていません。通知メールは送信失敗になります。"_sj;
}

}  // namespace zentrova
