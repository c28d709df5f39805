#pragma once

#include <string>

#include "settings/Settings.h"

namespace zentrova {

// The local MTA the mail host hands a mail to when no SMTP server is used: $SENDMAIL, else
// /usr/sbin/sendmail (native path).
std::string SendmailPath();

// Why the mail settings cannot send any mail (CP932, one line), or empty when they can: no
// sender address; an SMTP server switched on but not named; no SMTP server and no executable
// local sendmail. Checked before notification starts and before each tick marks anything sent.
std::string DeliveryConfigProblem(const MailSettings& mail);

// A warning (CP932, one line) when no notification can reach anyone: the notice settings have
// no To and no entry has one of its own (entryHasTo). Empty otherwise. Told when notification
// starts; it does not hold notification back, as a schedule read later may bring addresses.
std::string NoRecipientWarning(const NoticeSettings& notice, bool entryHasTo);

}  // namespace zentrova
