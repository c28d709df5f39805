#include "gui/dialogs/SelectAndSendDialog.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QUrl>

#include "app/Controller.h"
#include "gui/dialogs/DialogSupport.h"
#include "ui_SelectAndSendDialog.h"

namespace zentrova::gui {

SelectAndSendDialog::SelectAndSendDialog(Controller& view, QWidget* parent)
    : QDialog(parent),
      view_(view),
      ui_(std::make_unique<Ui::SelectAndSendDialog>()),
      openLink_([](const std::string& link) {
          QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(link)));
      }),
      messages_(StandardMessages()) {
    ui_->setupUi(this);
    ui_->editNumber->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9\uff10-\uff19]{0,4}")), ui_->editNumber));

    list_ = BuildSelectList(view_.GetDocument().table);
    for (const std::string& line : list_.Lines) ui_->listSchedules->addItem(FromCp932(line));
    ui_->editNumber->setText(QStringLiteral("0"));

    connect(ui_->listSchedules, &QListWidget::itemSelectionChanged, this,
            &SelectAndSendDialog::OnSelectionChanged);
    connect(ui_->listSchedules, &QListWidget::currentRowChanged, this,
            &SelectAndSendDialog::OnCurrentRowChanged);
    connect(ui_->editNumber, &QLineEdit::textEdited, this, &SelectAndSendDialog::OnNumberEdited);
    connect(ui_->buttonOk, &QPushButton::clicked, this, &SelectAndSendDialog::SendChosen);
    ResizeToDialogUnits(*this, 401, 260);
}

SelectAndSendDialog::~SelectAndSendDialog() = default;

int32_t SelectAndSendDialog::ScheduleNumber() const {
    return LeadingInteger(ui_->editNumber->text(), false).value_or(0);
}

void SelectAndSendDialog::OnSelectionChanged() {
    QListWidget* list = ui_->listSchedules;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    const int number = selected.isEmpty() ? 0 : list->row(selected.first()) + 1;
    if (selected.isEmpty()) {
        // A line taken out of the selection is not drawn as current either.
        const QSignalBlocker quiet(list);
        list->setCurrentRow(-1);
    }
    ui_->editNumber->setText(QString::number(number));
}

void SelectAndSendDialog::OnCurrentRowChanged(int row) {
    // The list makes its first line current when it gets the focus, and the arrow keys with
    // Ctrl move the current line alone: either draws a line as chosen. It is the choice then.
    QListWidgetItem* item = ui_->listSchedules->item(row);
    if (item && !item->isSelected()) item->setSelected(true);
}

void SelectAndSendDialog::OnNumberEdited() {
    // A typed number that names a listed line selects it, so the list shows what OK will send.
    const int32_t number = ScheduleNumber();
    QListWidget* list = ui_->listSchedules;
    const QSignalBlocker quiet(list);
    if (number >= 1 && number <= list->count()) {
        list->setCurrentRow(number - 1);
        list->scrollToItem(list->currentItem());
    } else {
        // No line is drawn as current either: OK sends nothing now.
        list->setCurrentRow(-1);
    }
}

void SelectAndSendDialog::SendChosen() {
    const ScheduleTable& table = view_.GetDocument().table;
    const ScheduleEntry* entry = PickListed(table, list_, ScheduleNumber());
    if (!entry) {
        const bool chosen =
            ScheduleNumber() >= 1 && ScheduleNumber() <= ui_->listSchedules->count();
        messages_.message(this,
                          chosen ? QStringLiteral("予定データが変更されました。\n"
                                                  "画面を閉じて、もう一度開いてください。")
                                 : QStringLiteral("送信する予定を選択してください。"),
                          chosen ? Severity::Error : Severity::Warning);
        return;
    }
    openLink_(ComposeMailto(*entry, view_.GetDocument().notice).Link);
}

}  // namespace zentrova::gui
