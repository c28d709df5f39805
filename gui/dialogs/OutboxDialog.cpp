#include "gui/dialogs/OutboxDialog.h"

#include <QHeaderView>
#include <QTableWidgetItem>

#include "app/Controller.h"
#include "gui/dialogs/DialogSupport.h"
#include "outbox/Outbox.h"
#include "text/Format.h"
#include "ui_OutboxDialog.h"

namespace zentrova::gui {

namespace {

enum Column { kId, kState, kTries, kNextTry, kLabel, kReason };

QString NextTryText(const OutboxMail& mail) {
    if (mail.MailState != OutboxMail::State::Pending) return QStringLiteral("-");
    const CalendarTime t = FromWallSeconds(mail.NextTry);
    return QString::asprintf("%02d/%02d %02d:%02d", t.month, t.day, t.hour, t.minute);
}

}  // namespace

OutboxDialog::OutboxDialog(Controller& view, QWidget* parent)
    : QDialog(parent), view_(view), ui_(std::make_unique<Ui::OutboxDialog>()) {
    ui_->setupUi(this);
    ui_->tableOutbox->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui_->tableOutbox->horizontalHeader()->setStretchLastSection(true);
    connect(ui_->buttonRetry, &QPushButton::clicked, this, &OutboxDialog::OnRetry);
    connect(ui_->buttonDrop, &QPushButton::clicked, this, &OutboxDialog::OnDrop);
    connect(ui_->tableOutbox, &QTableWidget::itemSelectionChanged, this,
            &OutboxDialog::UpdateButtons);
    Rebuild();
}

OutboxDialog::~OutboxDialog() = default;

void OutboxDialog::Rebuild() {
    const uint32_t selected = SelectedId();
    QTableWidget* table = ui_->tableOutbox;
    table->clearSelection();
    const std::vector<OutboxMail>& mails = view_.Engine().GetOutbox().Mails();
    table->setRowCount(static_cast<int>(mails.size()));
    for (int row = 0; row < static_cast<int>(mails.size()); ++row) {
        const OutboxMail& m = mails[static_cast<std::size_t>(row)];
        const QString cells[] = {
            QString::number(m.Id),    FromCp932(StateLabel(m.MailState)),
            QString::number(m.Tries), NextTryText(m),
            FromCp932(m.Label),       FromCp932(m.Reason),
        };
        for (int column = kId; column <= kReason; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setData(Qt::UserRole, m.Id);
            table->setItem(row, column, item);
        }
        if (m.Id == selected) table->selectRow(row);
    }
    // The buttons act on the selected mail: with none selected (the first opening, or the
    // selected mail just dropped) the first row is, so that a button never does nothing.
    if (SelectedId() == 0 && !mails.empty()) table->selectRow(0);
    UpdateButtons();
}

void OutboxDialog::UpdateButtons() {
    const bool selected = SelectedId() != 0;
    ui_->buttonRetry->setEnabled(selected);
    ui_->buttonDrop->setEnabled(selected);
}

uint32_t OutboxDialog::SelectedId() const {
    const QList<QTableWidgetItem*> items = ui_->tableOutbox->selectedItems();
    return items.isEmpty() ? 0 : items.front()->data(Qt::UserRole).toUInt();
}

void OutboxDialog::OnRetry() {
    // The engine logs either outcome, and the rebuilt list shows the mail as it now stands.
    if (const uint32_t id = SelectedId()) (void)view_.Engine().RetryOutboxMail(id);
    Rebuild();
}

void OutboxDialog::OnDrop() {
    // As for a retry: logged, and the rebuilt list shows what happened.
    if (const uint32_t id = SelectedId()) (void)view_.Engine().DropOutboxMail(id);
    Rebuild();
}

}  // namespace zentrova::gui
