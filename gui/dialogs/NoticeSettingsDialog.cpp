/*
 * Edits the notice settings through a form from a Designer file: SetValues fills the controls from
 * a NoticeSettings copy, the two digest check boxes enable or disable their own controls, and
 * accept reads the controls back. Times are shown in other units than they are stored in: the lead
 * time in hours against stored minutes, and the daily time as hour and minute fields against one
 * count of minutes. A confirmation ends with the result code kDialogConfirmed and values_ holding
 * the new settings; a refused number leaves the dialog open and values_ unchanged.
 */
#include "gui/dialogs/NoticeSettingsDialog.h"

#include "app/Controller.h"
#include "text/ByteLimits.h"
#include "text/Literal.h"
#include "ui_NoticeSettingsDialog.h"

namespace zentrova::gui {

namespace {

constexpr std::size_t kSubjectHedBytes = text::kShortTextBytes;
constexpr std::size_t kAddressBytes = text::kLineBytes;
// The number fields accept up to 32 CP932 bytes as typed; whether the number is in range is
// checked only in accept.
constexpr std::size_t kNumberBytes = 32;

}  // namespace

NoticeSettingsDialog::NoticeSettingsDialog(Controller& view, QWidget* parent)
    : QDialog(parent),
      view_(view),
      ui_(std::make_unique<Ui::NoticeSettingsDialog>()),
      messages_(StandardMessages()) {
    ui_->setupUi(this);
    LimitToCp932(ui_->editSubjectHed, kSubjectHedBytes);
    for (QLineEdit* e : {ui_->editToAddress, ui_->editCcAddress, ui_->editBccAddress,
                         ui_->editAddMailToAddress, ui_->editDaySendMailToAddress}) {
        LimitToCp932(e, kAddressBytes);
    }
    for (QLineEdit* e : {ui_->editSendSetDayCount, ui_->editSendSetTimeCount,
                         ui_->editDayScheduleHour, ui_->editDayScheduleMinute}) {
        LimitToCp932(e, kNumberBytes);
    }
    connect(ui_->checkSendNextWeekSchedule, &QCheckBox::toggled, this,
            &NoticeSettingsDialog::UpdateWeekDigestEnabling);
    connect(ui_->checkSendNowDaySchedule, &QCheckBox::toggled, this,
            &NoticeSettingsDialog::UpdateDayDigestEnabling);
    // Runs once so the enabled state matches the check boxes before any values are set.
    UpdateWeekDigestEnabling();
    UpdateDayDigestEnabling();
    // The template's size in dialog units; the dialog grows further if its layout needs more room.
    ResizeToDialogUnits(*this, 319, 292);
}

NoticeSettingsDialog::~NoticeSettingsDialog() = default;

void NoticeSettingsDialog::SetValues(const NoticeSettings& values) {
    values_ = values;
    ui_->editSubjectHed->setText(FromCp932(values.SubjectHed));
    ui_->checkSendJustTime->setChecked(values.SendJustTime == 1);
    ui_->checkSendSchDay->setChecked(values.SendSchDay == 1);
    ui_->checkSendDayBefore->setChecked(values.SendDayBefore == 1);
    ui_->checkSendSetDay->setChecked(values.SendSetDay == 1);
    ui_->editSendSetDayCount->setText(QString::number(values.SendSetDayCount));
    ui_->checkSendSetTime->setChecked(values.SendSetTime == 1);
    // Stored in minutes and shown in whole hours: 120 shows as 2, and accept multiplies by 60
    // again.
    ui_->editSendSetTimeCount->setText(QString::number(values.SendSetTimeCount / 60));
    ui_->editToAddress->setText(FromCp932(values.ToAddress));
    ui_->editCcAddress->setText(FromCp932(values.CcAddress));
    ui_->editBccAddress->setText(FromCp932(values.BccAddress));
    ui_->checkSubAddSchedule->setChecked(values.SubAddSchedule == 1);
    ui_->checkBodyAddSchedule->setChecked(values.BodyAddSchedule == 1);
    // DayScheduleTime counts minutes split over two fields: 510 shows as hour 8 and minute 30.
    ui_->editDayScheduleHour->setText(QString::number(values.DayScheduleTime / 60));
    ui_->editDayScheduleMinute->setText(QString::number(values.DayScheduleTime % 60));
    ui_->checkSendNextWeekSchedule->setChecked(values.SendNextWeekSchedule == 1);
    QRadioButton* days[] = {ui_->radioSunday,    ui_->radioMonday,   ui_->radioTuesday,
                            ui_->radioWednesday, ui_->radioThursday, ui_->radioFriday,
                            ui_->radioSaturday};
    // Values 0 to 5 pick Sunday to Friday; any other value checks Saturday, so days is never
    // indexed outside its seven entries.
    const int day = values.WeekScheduleSendDay >= 0 && values.WeekScheduleSendDay <= 5
                        ? values.WeekScheduleSendDay
                        : 6;
    days[day]->setChecked(true);
    ui_->editAddMailToAddress->setText(FromCp932(values.AddMailToAddress));
    ui_->checkSendNowDaySchedule->setChecked(values.SendNowDaySchedule == 1);
    ui_->editDaySendMailToAddress->setText(FromCp932(values.DaySendMailToAddress));
    // Called again because setChecked emits toggled only when the state changes, so an unchanged
    // box would otherwise leave the enabling unrefreshed.
    UpdateWeekDigestEnabling();
    UpdateDayDigestEnabling();
}

void NoticeSettingsDialog::UpdateWeekDigestEnabling() {
    const bool on = ui_->checkSendNextWeekSchedule->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui_->radioSunday, ui_->radioMonday, ui_->radioTuesday, ui_->radioWednesday,
             ui_->radioThursday, ui_->radioFriday, ui_->radioSaturday, ui_->labelAddMailToAddress,
             ui_->editAddMailToAddress}) {
        w->setEnabled(on);
    }
}

void NoticeSettingsDialog::UpdateDayDigestEnabling() {
    const bool on = ui_->checkSendNowDaySchedule->isChecked();
    ui_->labelDaySendMailToAddress->setEnabled(on);
    ui_->editDaySendMailToAddress->setEnabled(on);
}

// Reads a number field's leading integer and lets CheckNumber judge it against rule. A returned
// text is shown as a warning, and the field is focused and selected so the user can retype it
// before confirming again.
std::optional<int32_t> NoticeSettingsDialog::ReadInteger(QLineEdit* field, const NumberRule& rule) {
    std::optional<int32_t> value = LeadingInteger(field->text(), rule.allowSign);
    const std::optional<std::string> refused = CheckNumber(rule, value);
    if (!refused) return value;
    messages_.message(this, FromCp932(*refused), Severity::Warning);
    field->setFocus();
    field->selectAll();
    return std::nullopt;
}

void NoticeSettingsDialog::accept() {
    // The fields are taken in the dialog's own order; the first failing number stops it all.
    NoticeSettings v = values_;
    v.ToAddress = FieldText(ui_->editToAddress, kAddressBytes);
    v.CcAddress = FieldText(ui_->editCcAddress, kAddressBytes);
    v.BccAddress = FieldText(ui_->editBccAddress, kAddressBytes);
    v.SubAddSchedule = ui_->checkSubAddSchedule->isChecked() ? 1 : 0;
    v.BodyAddSchedule = ui_->checkBodyAddSchedule->isChecked() ? 1 : 0;
    std::optional<int32_t> hour = ReadInteger(ui_->editDayScheduleHour, kDailyHourField);
    if (!hour) return;
    v.SendJustTime = ui_->checkSendJustTime->isChecked() ? 1 : 0;
    v.SendSchDay = ui_->checkSendSchDay->isChecked() ? 1 : 0;
    v.SendDayBefore = ui_->checkSendDayBefore->isChecked() ? 1 : 0;
    v.SendSetDay = ui_->checkSendSetDay->isChecked() ? 1 : 0;
    v.SendSetTime = ui_->checkSendSetTime->isChecked() ? 1 : 0;
    std::optional<int32_t> days =
        ReadInteger(ui_->editSendSetDayCount, *FindNumberRule(kSectionNotice, "SendSetDayCount"));
    if (!days) return;
    std::optional<int32_t> hours = ReadInteger(ui_->editSendSetTimeCount, kLeadHoursField);
    if (!hours) return;
    v.SendNextWeekSchedule = ui_->checkSendNextWeekSchedule->isChecked() ? 1 : 0;
    v.AddMailToAddress = FieldText(ui_->editAddMailToAddress, kAddressBytes);
    const QRadioButton* weekdays[] = {ui_->radioSunday,    ui_->radioMonday,   ui_->radioTuesday,
                                      ui_->radioWednesday, ui_->radioThursday, ui_->radioFriday};
    // Saturday has no entry here: it is the value left when none of the first six buttons is
    // checked, matching SetValues.
    v.WeekScheduleSendDay = 6;
    for (int d = 0; d < 6; ++d) {
        if (weekdays[d]->isChecked()) {
            v.WeekScheduleSendDay = d;
            break;
        }
    }
    v.SubjectHed = FieldText(ui_->editSubjectHed, kSubjectHedBytes);
    std::optional<int32_t> minute = ReadInteger(ui_->editDayScheduleMinute, kDailyMinuteField);
    if (!minute) return;
    v.SendNowDaySchedule = ui_->checkSendNowDaySchedule->isChecked() ? 1 : 0;
    v.DaySendMailToAddress = FieldText(ui_->editDaySendMailToAddress, kAddressBytes);

    // Combined only after all three numbers have passed; hour 8 and minute 30 give 510.
    v.DayScheduleTime = *hour * 60 + *minute;
    v.SendSetDayCount = *days;
    v.SendSetTimeCount = *hours * 60;
    // values_ changes only here, after every check, so Values() still returns the old settings
    // after a refused attempt.
    values_ = v;
    view_.AddLog("%s", "予定通知方法設定完了"_sj.c_str());
    // Uses done with kDialogConfirmed rather than QDialog::accept, whose Accepted code the opening
    // command does not take as a confirmation.
    done(kDialogConfirmed);
}

}  // namespace zentrova::gui
