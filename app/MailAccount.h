#pragma once

#include "mail/MailSender.h"
#include "settings/Settings.h"

namespace zentrova {

// Points a sender at the user's account and work folder: everything but the message itself, so
// that notifications, digests and the mail test cannot drift apart when a setting is added.
inline void UseMailAccount(MailSender& sender, const MailSettings& account,
                           const BaseSettings& base) {
    sender.Account = account;
    sender.WorkFolder = base.TempDir;
    sender.TempFileDelete = base.TempFileDelete;
}

}  // namespace zentrova
