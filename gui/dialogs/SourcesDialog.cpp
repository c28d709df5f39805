/*
 * Manages calendar sources through a sources::SourceService built over the controller's document,
 * log and the given HTTP client, with a callback that saves the table at once. Each button reads
 * the selected source id from the rows, runs the service's add, sync or remove, and then AfterWork
 * refreshes the controller's status pane and rebuilds the rows. Network work runs between a busy
 * cursor and a call to beginWork_. Rebuild keeps the selection by id, and UpdateButtons enables
 * the buttons and shows the trust label only while a source is selected.
 */
#include "gui/dialogs/SourcesDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QTableWidgetItem>

#include "app/Controller.h"
#include "ui_SourcesDialog.h"

namespace zentrova::gui {

namespace {

// Rebuild fills cells[] in this order and loops from kId to kResult, so the two must match.
enum Column { kId, kUrl, kCalendars, kLastSync, kResult };

// The busy cursor while a piece of work waits for servers; the window does not repaint then,
// and the budget of the sync bounds how long.
class BusyCursor {
public:
    // Each constructor sets one override and each destructor restores one, so the cursor comes
    // back even when the work throws; copying is deleted so no copy can restore twice.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

std::optional<QString> ChooseCaFile(QWidget* parent, const QString& start) {
    const QString chosen = QFileDialog::getOpenFileName(
        parent, QStringLiteral("CA証明書ファイルの選択"), start,
        QStringLiteral("証明書 (*.pem *.crt *.cer);;すべてのファイル (*)"));
    // A cancelled dialog returns an empty name, so the field keeps what it already holds.
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

// The selected source's trust as the row does not show it.
QString TrustLabel(const sources::HttpTrust& trust) {
    // With neither a CA file nor a fingerprint the system store is meant; otherwise each one that
    // is set is listed, joined by the ideographic comma.
    if (trust.caFile.empty() && trust.fingerprint.empty())
        return QStringLiteral("証明書の確認：システムの証明書");
    QStringList parts;
    if (!trust.caFile.empty())
        parts << QStringLiteral("CA証明書ファイル ") + FromPath(trust.caFile);
    if (!trust.fingerprint.empty())
        parts << QStringLiteral("SHA-256 ") + QString::fromStdString(trust.fingerprint);
    return QStringLiteral("証明書の確認：") + parts.join(QStringLiteral("、"));
}

}  // namespace

// The save callback captures the Controller by reference, so it must outlive service_; members are
// initialised in declaration order, ui_ last.
SourcesDialog::SourcesDialog(Controller& view, sources::HttpClient& http, DialogMessages messages,
                             std::function<void()> beginWork, QWidget* parent)
    : QDialog(parent),
      view_(view),
      service_(view.GetDocument(), view.Log(), http, [&view] { return view.SaveTableNow(); }),
      messages_(std::move(messages)),
      beginWork_(std::move(beginWork)),
      pickCaFile_(ChooseCaFile),
      ui_(std::make_unique<Ui::SourcesDialog>()) {
    ui_->setupUi(this);
    ui_->editPassword->setEchoMode(QLineEdit::Password);
    ui_->tableSources->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui_->tableSources->horizontalHeader()->setStretchLastSection(true);
    connect(ui_->buttonAdd, &QPushButton::clicked, this, &SourcesDialog::OnAdd);
    connect(ui_->buttonPickCaFile, &QPushButton::clicked, this, [this] {
        if (std::optional<QString> chosen = pickCaFile_(this, ui_->editCaFile->text()))
            ui_->editCaFile->setText(*chosen);
    });
    connect(ui_->buttonTest, &QPushButton::clicked, this, &SourcesDialog::OnTest);
    connect(ui_->buttonRemove, &QPushButton::clicked, this, &SourcesDialog::OnRemove);
    connect(ui_->buttonSyncAll, &QPushButton::clicked, this, &SourcesDialog::OnSyncAll);
    connect(ui_->tableSources, &QTableWidget::itemSelectionChanged, this,
            &SourcesDialog::UpdateButtons);
    Rebuild();
}

SourcesDialog::~SourcesDialog() = default;

void SourcesDialog::Rebuild() {
    // Taken before clearSelection, which would lose it; the row with this id is selected again
    // below, wherever it has moved.
    const std::optional<int> selected = SelectedId();
    QTableWidget* table = ui_->tableSources;
    table->clearSelection();
    const std::vector<sources::Source> list = service_.List();
    table->setRowCount(static_cast<int>(list.size()));
    for (int row = 0; row < static_cast<int>(list.size()); ++row) {
        const sources::Source& s = list[static_cast<std::size_t>(row)];
        // A source that was never synced shows no result, so lastResult appears only once lastSync
        // is set.
        const QString result = s.lastSync.empty() ? QString() : FromCp932(s.lastResult);
        const QString cells[] = {
            QString::number(s.id),
            QString::fromStdString(s.url),
            QString::fromStdString(sources::CalendarNames(s, "、")),
            QString::fromStdString(s.lastSync),
            result,
        };
        for (int column = kId; column <= kResult; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // Every cell carries the source id, so SelectedId can read it from whichever selected
            // item comes first.
            item->setData(Qt::UserRole, s.id);
            table->setItem(row, column, item);
        }
        if (selected == s.id) table->selectRow(row);
    }
    // As in the outbox: the buttons act on the selected source, the first when none is.
    if (!SelectedId() && !list.empty()) table->selectRow(0);
    UpdateButtons();
}

void SourcesDialog::AfterWork() {
    // The pane follows the records; a failure here is not noticed on the desktop as well, the
    // user sees it in its row (and the test's message).
    view_.SetSourcesStatus(sources::SourcesStatusText(service_.List()));
    Rebuild();
}

void SourcesDialog::UpdateButtons() {
    const std::optional<int> selected = SelectedId();
    ui_->buttonTest->setEnabled(selected.has_value());
    ui_->buttonRemove->setEnabled(selected.has_value());
    QString trust;
    // With no selection the loop runs over an empty list and the label is cleared.
    for (const sources::Source& s : selected ? service_.List() : std::vector<sources::Source>{}) {
        if (s.id == *selected) trust = TrustLabel(s.trust);
    }
    ui_->labelTrust->setText(trust);
}

std::optional<int> SourcesDialog::SelectedId() const {
    const QList<QTableWidgetItem*> items = ui_->tableSources->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    return items.front()->data(Qt::UserRole).toInt();
}

void SourcesDialog::OnAdd() {
    const std::string url = ui_->editUrl->text().trimmed().toStdString();
    const std::string user = ui_->editUser->text().toStdString();
    const std::string password = ui_->editPassword->text().toStdString();
    const sources::HttpTrust trust{ToPath(ui_->editCaFile->text().trimmed()),
                                   ui_->editPin->text().trimmed().toStdString()};
    // The password is checked only when a user is given; an empty reason passes, and a failing one
    // stops the add before any request.
    if (std::string why = sources::CheckSourcePassword(password); !user.empty() && !why.empty()) {
        messages_.message(this, FromCp932(why), Severity::Warning);
        return;
    }
    sources::SourceService::Added added;
    {
        // Scoped so that the cursor is restored before any message box appears.
        const BusyCursor busy;
        if (beginWork_) beginWork_();
        added = service_.Add(url, user, password, trust);
    }
    if (!added.id) {
        messages_.message(this,
                          QStringLiteral("カレンダーを追加できません。") + FromCp932(added.reason),
                          Severity::Warning);
        return;
    }
    // The fields are cleared only after a successful add, so a failure keeps them for correction;
    // the user name stays for the next source.
    ui_->editUrl->clear();
    ui_->editPassword->clear();
    ui_->editCaFile->clear();
    ui_->editPin->clear();
    // A new source's events come in with its first sync, as the command line's add is followed
    // by the engine's next one; here at once, so the row shows its result.
    {
        // A separate block with its own beginWork_ call, so the first sync gets a budget of its
        // own after the add's.
        const BusyCursor busy;
        if (beginWork_) beginWork_();
        (void)service_.Sync(*added.id);  // logged either way
    }
    AfterWork();
}

void SourcesDialog::OnTest() {
    const std::optional<int> id = SelectedId();
    if (!id) return;
    bool ok = false;
    {
        const BusyCursor busy;
        if (beginWork_) beginWork_();
        ok = service_.Sync(*id);
    }
    // The rows and the pane are refreshed before the message, so they already show the result
    // behind it.
    AfterWork();
    std::string reason;
    // The reason is the failing outcome recorded for this id; if none is found, the message ends
    // with an empty reason.
    for (const auto& [source, outcome] : service_.LastOutcomes()) {
        if (source == *id && !outcome.ok) reason = outcome.reason;
    }
    if (ok) {
        messages_.message(this, QStringLiteral("カレンダーを同期できました。"),
                          Severity::Information);
    } else {
        messages_.message(this, QStringLiteral("カレンダーを同期できません：") + FromCp932(reason),
                          Severity::Warning);
    }
}

void SourcesDialog::OnRemove() {
    const std::optional<int> id = SelectedId();
    if (!id) return;
    // On cancel the source and its entries stay untouched.
    if (!messages_.askOkCancel(
            this, QStringLiteral("選択したカレンダーとその予定を削除します。よろしいですか？"),
            Question::Risky)) {
        return;
    }
    (void)service_.Remove(*id);  // logged either way; the rebuilt list shows what happened
    AfterWork();
}

void SourcesDialog::OnSyncAll() {
    {
        const BusyCursor busy;
        if (beginWork_) beginWork_();
        (void)service_.Sync();  // each failure is logged and shown in its row
    }
    AfterWork();
}

}  // namespace zentrova::gui
