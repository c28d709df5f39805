#pragma once

#include "mail/MailSender.h"
#include "settings/Settings.h"

namespace zentrova {

// Points a sender at the user's account and work folder: everything but the message itself, so
// that notifications, digests and the mail test cannot drift apart when a setting is added.
inline void UseMailAccount(MailSender& sender, const MailSettings& account,
                           const BaseSettings& base) {
    sender.SenderName = account.Name;
    sender.SenderAddress = account.FromAddress;
    sender.UseSmtpServer = account.UseSmtpServer;
    sender.Attestation = account.Attestation;
    sender.SmtpServer = account.SmtpServer;
    sender.SmtpServerPort = account.SmtpServerPort;
    sender.SmtpUser = account.SmtpUser;
    sender.SmtpPass = account.SmtpPass;
    sender.TlsFingerprint = account.TlsFingerprint;
    sender.TlsCaFile = account.TlsCaFile;
    sender.WorkFolder = base.TempDir;
    sender.TempFileDelete = base.TempFileDelete;
}

}  // namespace zentrova
