#pragma once

#include <QDialog>
#include <memory>

#include "gui/dialogs/DialogSupport.h"
#include "settings/SettingRules.h"
#include "settings/Settings.h"

class QLineEdit;

namespace Ui {
class NoticeSettingsDialog;
}

namespace zentrova {
class Controller;
}  // namespace zentrova

namespace zentrova::gui {

// The notice-method settings dialog (template 132): subject prefix, the methods that apply to
// every entry with their lead times, recipients, the daily time and the two digests.
class NoticeSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    explicit NoticeSettingsDialog(Controller& view, QWidget* parent = nullptr);
    ~NoticeSettingsDialog() override;

    // Shows the record: the daily time as hour and minute, the minutes-before count in whole
    // hours (rounded down), a weekday outside 0 to 5 as Saturday.
    void SetValues(const NoticeSettings& values);
    // The record as confirmed: hour * 60 + minute, hours * 60, the first set weekday among
    // Sunday to Friday or else 6; NoticeMethods is left to the save.
    const NoticeSettings& Values() const { return values_; }

    void SetMessages(DialogMessages messages) { messages_ = std::move(messages); }

    void accept() override;

private:
    void UpdateWeekDigestEnabling();
    void UpdateDayDigestEnabling();
    // The field's integer, or nothing after the message and the focus have gone to the field.
    std::optional<int32_t> ReadInteger(QLineEdit* field, const NumberRule& rule);

    Controller& view_;
    std::unique_ptr<Ui::NoticeSettingsDialog> ui_;
    NoticeSettings values_;
    DialogMessages messages_;
};

}  // namespace zentrova::gui
