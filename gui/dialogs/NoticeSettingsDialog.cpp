#include "gui/dialogs/NoticeSettingsDialog.h"

#include "app/Controller.h"
#include "text/ByteLimits.h"
#include "text/Literal.h"
#include "ui_NoticeSettingsDialog.h"

namespace zentrova::gui {

namespace {

constexpr std::size_t kSubjectHedBytes = text::kShortTextBytes;
constexpr std::size_t kAddressBytes = text::kLineBytes;
constexpr std::size_t kNumberBytes = 32;

}  // namespace

NoticeSettingsDialog::NoticeSettingsDialog(Controller& view, QWidget* parent)
    : QDialog(parent),
      view_(view),
      ui_(std::make_unique<Ui::NoticeSettingsDialog>()),
      messages_(StandardMessages()) {
    ui_->setupUi(this);
    LimitToCp932(ui_->edit1029SubjectHed, kSubjectHedBytes);
    for (QLineEdit* e : {ui_->edit1012ToAddress, ui_->edit1013CcAddress, ui_->edit1014BccAddress,
                         ui_->edit1015AddMailToAddress, ui_->edit1032DaySendMailToAddress}) {
        LimitToCp932(e, kAddressBytes);
    }
    for (QLineEdit* e : {ui_->edit1019SendSetDayCount, ui_->edit1020SendSetTimeCount,
                         ui_->edit1016DayScheduleHour, ui_->edit1030DayScheduleMinute}) {
        LimitToCp932(e, kNumberBytes);
    }
    connect(ui_->check1007SendNextWeekSchedule, &QCheckBox::toggled, this,
            &NoticeSettingsDialog::UpdateWeekDigestEnabling);
    connect(ui_->check1008SendNowDaySchedule, &QCheckBox::toggled, this,
            &NoticeSettingsDialog::UpdateDayDigestEnabling);
    UpdateWeekDigestEnabling();
    UpdateDayDigestEnabling();
    ResizeToDialogUnits(*this, 319, 292);
}

NoticeSettingsDialog::~NoticeSettingsDialog() = default;

void NoticeSettingsDialog::SetValues(const NoticeSettings& values) {
    values_ = values;
    ui_->edit1029SubjectHed->setText(FromCp932(values.SubjectHed));
    ui_->check1002SendJustTime->setChecked(values.SendJustTime == 1);
    ui_->check1003SendSchDay->setChecked(values.SendSchDay == 1);
    ui_->check1004SendDayBefore->setChecked(values.SendDayBefore == 1);
    ui_->check1005SendSetDay->setChecked(values.SendSetDay == 1);
    ui_->edit1019SendSetDayCount->setText(QString::number(values.SendSetDayCount));
    ui_->check1006SendSetTime->setChecked(values.SendSetTime == 1);
    ui_->edit1020SendSetTimeCount->setText(QString::number(values.SendSetTimeCount / 60));
    ui_->edit1012ToAddress->setText(FromCp932(values.ToAddress));
    ui_->edit1013CcAddress->setText(FromCp932(values.CcAddress));
    ui_->edit1014BccAddress->setText(FromCp932(values.BccAddress));
    ui_->check1017SubAddSchedule->setChecked(values.SubAddSchedule == 1);
    ui_->check1018BodyAddSchedule->setChecked(values.BodyAddSchedule == 1);
    ui_->edit1016DayScheduleHour->setText(QString::number(values.DayScheduleTime / 60));
    ui_->edit1030DayScheduleMinute->setText(QString::number(values.DayScheduleTime % 60));
    ui_->check1007SendNextWeekSchedule->setChecked(values.SendNextWeekSchedule == 1);
    QRadioButton* days[] = {ui_->radio1021Sunday,    ui_->radio1022Monday,   ui_->radio1023Tuesday,
                            ui_->radio1024Wednesday, ui_->radio1025Thursday, ui_->radio1026Friday,
                            ui_->radio1027Saturday};
    const int day = values.WeekScheduleSendDay >= 0 && values.WeekScheduleSendDay <= 5
                        ? values.WeekScheduleSendDay
                        : 6;
    days[day]->setChecked(true);
    ui_->edit1015AddMailToAddress->setText(FromCp932(values.AddMailToAddress));
    ui_->check1008SendNowDaySchedule->setChecked(values.SendNowDaySchedule == 1);
    ui_->edit1032DaySendMailToAddress->setText(FromCp932(values.DaySendMailToAddress));
    UpdateWeekDigestEnabling();
    UpdateDayDigestEnabling();
}

void NoticeSettingsDialog::UpdateWeekDigestEnabling() {
    const bool on = ui_->check1007SendNextWeekSchedule->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui_->radio1021Sunday, ui_->radio1022Monday, ui_->radio1023Tuesday,
             ui_->radio1024Wednesday, ui_->radio1025Thursday, ui_->radio1026Friday,
             ui_->radio1027Saturday, ui_->label1028AddMailToAddress,
             ui_->edit1015AddMailToAddress}) {
        w->setEnabled(on);
    }
}

void NoticeSettingsDialog::UpdateDayDigestEnabling() {
    const bool on = ui_->check1008SendNowDaySchedule->isChecked();
    ui_->label1031DaySendMailToAddress->setEnabled(on);
    ui_->edit1032DaySendMailToAddress->setEnabled(on);
}

std::optional<int32_t> NoticeSettingsDialog::ReadInteger(QLineEdit* field, const NumberRule& rule) {
    std::optional<int32_t> value = LeadingInteger(field->text(), rule.allowSign);
    const std::optional<std::string> refused = CheckNumber(rule, value);
    if (!refused) return value;
    messages_.message(this, QString::fromStdString(*refused), Severity::Warning);
    field->setFocus();
    field->selectAll();
    return std::nullopt;
}

void NoticeSettingsDialog::accept() {
    // The fields are taken in the dialog's own order; the first failing number stops it all.
    NoticeSettings v = values_;
    v.ToAddress = FieldText(ui_->edit1012ToAddress, kAddressBytes);
    v.CcAddress = FieldText(ui_->edit1013CcAddress, kAddressBytes);
    v.BccAddress = FieldText(ui_->edit1014BccAddress, kAddressBytes);
    v.SubAddSchedule = ui_->check1017SubAddSchedule->isChecked() ? 1 : 0;
    v.BodyAddSchedule = ui_->check1018BodyAddSchedule->isChecked() ? 1 : 0;
    std::optional<int32_t> hour = ReadInteger(ui_->edit1016DayScheduleHour, kDailyHourField);
    if (!hour) return;
    v.SendJustTime = ui_->check1002SendJustTime->isChecked() ? 1 : 0;
    v.SendSchDay = ui_->check1003SendSchDay->isChecked() ? 1 : 0;
    v.SendDayBefore = ui_->check1004SendDayBefore->isChecked() ? 1 : 0;
    v.SendSetDay = ui_->check1005SendSetDay->isChecked() ? 1 : 0;
    v.SendSetTime = ui_->check1006SendSetTime->isChecked() ? 1 : 0;
    std::optional<int32_t> days = ReadInteger(ui_->edit1019SendSetDayCount,
                                              *FindNumberRule(kSectionNotice, "SendSetDayCount"));
    if (!days) return;
    std::optional<int32_t> hours = ReadInteger(ui_->edit1020SendSetTimeCount, kLeadHoursField);
    if (!hours) return;
    v.SendNextWeekSchedule = ui_->check1007SendNextWeekSchedule->isChecked() ? 1 : 0;
    v.AddMailToAddress = FieldText(ui_->edit1015AddMailToAddress, kAddressBytes);
    const QRadioButton* weekdays[] = {ui_->radio1021Sunday,   ui_->radio1022Monday,
                                      ui_->radio1023Tuesday,  ui_->radio1024Wednesday,
                                      ui_->radio1025Thursday, ui_->radio1026Friday};
    v.WeekScheduleSendDay = 6;
    for (int d = 0; d < 6; ++d) {
        if (weekdays[d]->isChecked()) {
            v.WeekScheduleSendDay = d;
            break;
        }
    }
    v.SubjectHed = FieldText(ui_->edit1029SubjectHed, kSubjectHedBytes);
    std::optional<int32_t> minute = ReadInteger(ui_->edit1030DayScheduleMinute, kDailyMinuteField);
    if (!minute) return;
    v.SendNowDaySchedule = ui_->check1008SendNowDaySchedule->isChecked() ? 1 : 0;
    v.DaySendMailToAddress = FieldText(ui_->edit1032DaySendMailToAddress, kAddressBytes);

    v.DayScheduleTime = *hour * 60 + *minute;
    v.SendSetDayCount = *days;
    v.SendSetTimeCount = *hours * 60;
    values_ = v;
    view_.AddLog("%s", "予定通知方法設定完了"_sj.c_str());
    done(kDialogConfirmed);
}

}  // namespace zentrova::gui
