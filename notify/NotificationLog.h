#pragma once

#include <cstdint>
#include <string>

#include "schedule/ScheduleEntry.h"

// The operation log's lines about notifications (CP932): what was sent by which method, what
// could not be sent, and how log lines and the outbox name an entry.
namespace zentrova {

// The label of a method in the operation log, "[予定日時＿]" ...; empty for other values.
const std::string& MethodLabel(uint16_t method);

// "%02d/%02d %02d:%02d %s" of the entry's start month, day, hour, minute and Subject: how log
// lines and the outbox name an entry.
std::string EntryLabel(const ScheduleEntry& entry);

// How the outbox names the entry of a notification, so that a start can find it again: its
// start, end and subject, the appointment's identity as a re-read of the schedule file keeps it.
std::string NotificationKey(const ScheduleEntry& entry);

// "%s %02d/%02d %02d:%02d %s": the method's label and the entry, logged when its notification
// was handed to the sender.
std::string MethodLogLine(const ScheduleEntry& entry, uint16_t method);

// "送信先アドレスが有りません %04d/%02d/%02d %02d:%02d %s": a notification without a recipient.
std::string NoAddressLogLine(const ScheduleEntry& entry);

// "送信先アドレスが有りません": why a notification without a recipient failed (the outbox's
// reason).
const std::string& NoAddressReason();

// "送信回数オーバー %02d/%02d %02d:%02d %s": the line for a notification dropped at the
// hourly limit.
std::string HourlyLimitLogLine(const ScheduleEntry& entry);

}  // namespace zentrova
