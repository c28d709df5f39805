/*
 * Lists the table's entries in start order beside a number field and keeps the two in step; OK
 * hands the chosen entry to the desktop as a mailto: link. The list is built once into list_, and
 * SendChosen resolves the typed or selected 1-based number against list_ and the current table
 * through PickListed.
 */
#include "gui/dialogs/SelPlomexDlg.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QUrl>

#include "app/ZentrovaView.h"
#include "gui/dialogs/DialogSupport.h"
#include "ui_SelPlomexDlg.h"

namespace zentrova {

SelPlomexDlg::SelPlomexDlg(CZentrovaView& view, QWidget* parent)
    : QDialog(parent),
      view_(view),
      ui_(std::make_unique<Ui::SelPlomexDlg>()),
      openLink_([](const std::string& link) {
          QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(link)));
      }) {
    ui_->setupUi(this);
    // The field accepts at most four digits, ASCII or fullwidth.
    ui_->edit1040Number->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9\uff10-\uff19]{0,4}")), ui_->edit1040Number));

    list_ = BuildSelectList(view_.GetDocument().table);
    for (const std::string& line : list_.Lines) ui_->list1039Schedules->addItem(FromCp932(line));
    // Starts at 0, which names no line, so OK sends nothing until a line is chosen.
    ui_->edit1040Number->setText(QStringLiteral("0"));

    connect(ui_->list1039Schedules, &QListWidget::itemSelectionChanged, this,
            &SelPlomexDlg::OnSelectionChanged);
    connect(ui_->edit1040Number, &QLineEdit::textEdited, this, &SelPlomexDlg::OnNumberEdited);
    connect(ui_->button1Ok, &QPushButton::clicked, this, &SelPlomexDlg::SendChosen);
    ResizeToDialogUnits(*this, 401, 260);
}

SelPlomexDlg::~SelPlomexDlg() = default;

int32_t SelPlomexDlg::ScheduleNumber() const {
    // A field that yields no leading integer counts as 0, which names no line.
    return LeadingInteger(ui_->edit1040Number->text(), false).value_or(0);
}

void SelPlomexDlg::OnSelectionChanged() {
    const QList<QListWidgetItem*> selected = ui_->list1039Schedules->selectedItems();
    // Selecting row 2, the third line, writes 3; an empty selection writes 0.
    const int number = selected.isEmpty() ? 0 : ui_->list1039Schedules->row(selected.first()) + 1;
    ui_->edit1040Number->setText(QString::number(number));
}

void SelPlomexDlg::OnNumberEdited() {
    // A typed number that names a listed line selects it, so the list shows what OK will send.
    const int32_t number = ScheduleNumber();
    QListWidget* list = ui_->list1039Schedules;
    // Blocked so the selection changes below do not reach OnSelectionChanged and overwrite what
    // was typed, as clearSelection would write 0 over an out-of-range 12.
    const QSignalBlocker quiet(list);
    if (number >= 1 && number <= list->count()) {
        list->setCurrentRow(number - 1);
        list->scrollToItem(list->currentItem());
    } else {
        list->clearSelection();
    }
}

void SelPlomexDlg::SendChosen() {
    const ScheduleEntry* entry = PickListed(view_.GetDocument().table, list_, ScheduleNumber());
    // No entry for the number: nothing is sent and nothing is said.
    if (!entry) return;
    openLink_(ComposeMailto(*entry, view_.GetDocument().notice).Link);
}

}  // namespace zentrova
