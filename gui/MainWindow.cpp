#include "gui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>
#include <vector>

#include "app/AutostartEntry.h"
#include "app/Controller.h"
#include "app/SetupChecklist.h"
#include "gui/CommandTable.h"
#include "gui/InstanceNotice.h"
#include "gui/LogPane.h"
#include "gui/ProgramIcon.h"
#include "gui/QtPrompts.h"
#include "gui/SetupChecklist.h"
#include "gui/StatusMessagePane.h"
#include "gui/TrayIcon.h"
#include "gui/UserGuide.h"
#include "gui/dialogs/DialogSupport.h"
#include "gui/dialogs/ImportReportDialog.h"
#include "gui/dialogs/OutboxDialog.h"
#include "gui/dialogs/SourcesDialog.h"
#include "sources/Http.h"

namespace zentrova::gui {

namespace {

// Each status pane is as wide as the longest text it shows.
struct PaneInfo {
    StatusPane id;
    const char* widest;
};
constexpr PaneInfo kPanes[] = {
    {StatusPane::Data, "予定データ無し"},
    {StatusPane::Mail, "メール送信中"},
    {StatusPane::Notify, "スケジュール停止中"},
    {StatusPane::Outbox, "送信待ち 99  送信失敗 99"},
    {StatusPane::Sources, "カレンダー同期失敗 99"},
};

}  // namespace

MainWindow::MainWindow(Controller& view, QtPrompts& prompts, QWidget* parent)
    : QMainWindow(parent), view_(view), prompts_(prompts) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Zentrova - スケジュール通知"));
    setWindowIcon(ProgramIcon(QStringLiteral("zentrova")));
    // The bars are switched from the view menu only, so its check marks always tell the truth.
    setContextMenuPolicy(Qt::NoContextMenu);

    BuildActions();
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();

    auto* central = new QWidget(this);
    central->setAutoFillBackground(true);
    QPalette white = central->palette();
    white.setColor(QPalette::Window, Qt::white);
    central->setPalette(white);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 0, 0);
    checklist_ = new SetupChecklist(central);
    connect(checklist_, &SetupChecklist::CommandRequested, this, &MainWindow::OnCommand);
    layout->addWidget(checklist_);
    logPane_ = new LogPane(view_.Log(), central);
    layout->addWidget(logPane_);
    setCentralWidget(central);
    resize(720, 480);

    prompts_.SetParentWindow(this);
    view_.SetStatusListener([this](StatusPane) { RefreshStatusPanes(); });
    // The application's quit (SIGTERM, a session's end) first asks every window to close; the
    // window that would hide into the tray must let it go then.
    qApp->installEventFilter(this);
    notifier_ = new DesktopNotifier(nullptr, this);
    notifier_->SetOnClicked([this](DesktopNotifier::Topic topic) {
        BringToFront(*this);
        // Out of the bus's signal first: the outbox and the report are modal dialogs with loops
        // of their own.
        QTimer::singleShot(0, this, [this, topic] {
            if (topic == DesktopNotifier::Topic::Outbox) {
                OnCommand(CommandId::Outbox);
            } else if (topic == DesktopNotifier::Topic::Sources) {
                OnCommand(CommandId::Sources);
            } else {
                ShowImportReport();
            }
        });
    });
    view_.Engine().SetMailTroubleListener([this](bool retry, const std::string& label) {
        Notify(DesktopNotifier::Topic::Outbox,
               retry ? QStringLiteral("メールを送信できませんでした。後で再送します。")
                     : QStringLiteral("メールを送信できませんでした。"),
               FromCp932(label), !retry);
    });
    // A failure is a warning, which stays until closed: the calendar's events are those of its
    // last good sync until the user mends it.
    view_.SetSourceTroubleListener([this](const std::string& line) {
        Notify(DesktopNotifier::Topic::Sources,
               QStringLiteral("カレンダーを同期できませんでした。"), FromCp932(line), true);
    });
    view_.SetImportReportListener(
        [this](const std::string& path, const ImportReport& report, Controller::ReadOrigin origin) {
            lastReportPath_ = path;
            lastReport_ = report;
            Notify(DesktopNotifier::Topic::ImportReport,
                   QStringLiteral("予定データの読み込みで取り込まなかった行があります。"),
                   FromPath(path), true);
            // A re-read may come while nobody is at the desk: no dialog waits for them, the notice
            // stays and a click on it shows the rows.
            if (origin == Controller::ReadOrigin::Command) ShowImportReport();
        });
    RefreshStatusPanes();
}

MainWindow::~MainWindow() {
    // The controller outlives the window by a moment; it must not call into a dead one.
    view_.SetStatusListener({});
    view_.SetImportReportListener({});
    view_.Engine().SetMailTroubleListener({});
}

QAction* MainWindow::Action(CommandId id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

QLabel* MainWindow::Pane(StatusPane pane) const {
    auto it = panes_.find(pane);
    return it == panes_.end() ? nullptr : it->second;
}

void MainWindow::BuildActions() {
    for (const CommandInfo& command : Commands()) {
        auto* action = new QAction(QString::fromUtf8(command.text), this);
        const int number = static_cast<int>(command.id);
        action->setObjectName(QStringLiteral("command%1").arg(number));
        action->setData(number);
        action->setStatusTip(StatusPrompt(command));
        if (QString tip = ToolTipText(command); !tip.isEmpty()) action->setToolTip(tip);
        if (*command.shortcut)
            action->setShortcut(QKeySequence(QString::fromUtf8(command.shortcut)));
        if (*command.icon) {
            action->setIcon(ProgramIcon(QString::fromUtf8(command.icon)));
        }
        if (!command.run) action->setEnabled(false);
        if (command.id == CommandId::ViewToolBar || command.id == CommandId::ViewStatusBar) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        // Until the desktop has answered whether it has a mail program.
        if (command.id == CommandId::FileSendMail) action->setEnabled(false);
        const CommandId id = command.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        actions_.emplace(id, action);
    }
    for (const Accelerator& accelerator : Accelerators()) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(QString::fromUtf8(accelerator.key)));
        const CommandId id = accelerator.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        addAction(action);
    }
}

void MainWindow::BuildMenus() {
    std::vector<QMenu*> open;
    std::optional<CommandId> previousItem;
    for (const MenuRow& row : MenuRows()) {
        switch (row.kind) {
            case MenuRow::Menu:
                open.push_back(menuBar()->addMenu(QString::fromUtf8(row.text)));
                if (!fileMenu_) fileMenu_ = open.back();
                break;
            case MenuRow::Submenu:
                open.push_back(open.back()->addMenu(QString::fromUtf8(row.text)));
                break;
            case MenuRow::End:
                open.pop_back();
                break;
            case MenuRow::Item:
                open.back()->addAction(actions_.at(row.id));
                break;
            case MenuRow::Separator: {
                QAction* separator = open.back()->addSeparator();
                if (previousItem == CommandId::FileSendMail) sendMailSeparator_ = separator;
                break;
            }
        }
        previousItem = row.kind == MenuRow::Item ? std::optional(row.id) : std::nullopt;
    }
}

void MainWindow::BuildToolBar() {
    toolBar_ = new QToolBar(QStringLiteral("ツール バー"), this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    for (const std::optional<CommandId>& id : ToolBarIds()) {
        if (id) {
            toolBar_->addAction(actions_.at(*id));
        } else {
            toolBar_->addSeparator();
        }
    }
    addToolBar(Qt::TopToolBarArea, toolBar_);
}

void MainWindow::BuildStatusBar() {
    messagePane_ = new StatusMessagePane(QString::fromUtf8(kIdleText), this);
    messagePane_->setObjectName(QStringLiteral("messagePane"));
    statusBar()->addWidget(messagePane_, 1);
    for (const PaneInfo& info : kPanes) {
        auto* pane = new QLabel(this);
        pane->setObjectName(QStringLiteral("pane%1").arg(static_cast<int>(info.id)));
        pane->setMinimumWidth(
            pane->fontMetrics().horizontalAdvance(QString::fromUtf8(info.widest)) + 8);
        statusBar()->addPermanentWidget(pane);
        panes_.emplace(info.id, pane);
    }
}

void MainWindow::RefreshStatusPanes() {
    for (auto& [id, pane] : panes_) pane->setText(FromCp932(view_.StatusText(id)));
    // The outbox pane shows only while mails wait or failed.
    Pane(StatusPane::Outbox)->setVisible(!Pane(StatusPane::Outbox)->text().isEmpty());
    Pane(StatusPane::Sources)->setVisible(!Pane(StatusPane::Sources)->text().isEmpty());
    if (outboxDlg_) outboxDlg_->Rebuild();
    if (sourcesDlg_) sourcesDlg_->Rebuild();
    if (tray_) tray_->Refresh();
    RefreshChecklist();
}

void MainWindow::RefreshChecklist() {
    Document& doc = view_.GetDocument();
    const SetupState state = CurrentSetup(doc);
    checklist_->ShowState(state);
    // Asked from the loop, not from inside the start that completed the set-up.
    if (NoteFirstCompleteSetup(doc, state))
        QTimer::singleShot(0, this, [this] { OfferStartAtLogin(view_.GetDocument(), prompts_); });
}

void MainWindow::SetMailClientAvailable(bool available) {
    QAction* send = Action(CommandId::FileSendMail);
    send->setEnabled(available);
    send->setVisible(available);
    if (sendMailSeparator_) sendMailSeparator_->setVisible(available);
}

void MainWindow::OnCommand(CommandId id) {
    const CommandInfo* command = FindCommand(id);
    if (command && command->run) command->run(*this, view_);
    // A settings dialog may have completed a step.
    RefreshChecklist();
}

void MainWindow::Exit() {
    quitting_ = true;
    close();
    // A window already in the tray closes without a last-window signal.
    if (tray_) QCoreApplication::quit();
}

void MainWindow::OpenOutbox() {
    OutboxDialog dialog(view_, this);
    outboxDlg_ = &dialog;
    dialog.exec();
    outboxDlg_ = nullptr;
}

void MainWindow::OpenSources() {
    // Each piece of the dialog's work waits for servers at most as long as a sync of the
    // engine's does.
    sources::CurlHttpClient http;
    SourcesDialog dialog(
        view_, http, prompts_.Messages(),
        [&http] { http.StartBudget(sources::kSyncBudgetSeconds); }, this);
    sourcesDlg_ = &dialog;
    dialog.exec();
    sourcesDlg_ = nullptr;
}

void MainWindow::SetTray(TrayIcon* tray) {
    tray_ = tray;
    notifier_->SetFallback(tray);
}

void MainWindow::Notify(DesktopNotifier::Topic topic, const QString& summary, const QString& body,
                        bool warning) {
    notifier_->SetEnabled(view_.GetDocument().base.DesktopNotify != 0);
    notifier_->Notify(topic, summary, body, warning);
}

void MainWindow::ShowImportReport() {
    if (!lastReport_) return;
    ImportReportDialog dialog(lastReportPath_, *lastReport_, this);
    dialog.exec();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit) quitting_ = true;
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::event(QEvent* event) {
    // A command's prompt goes into the message field, which fits it to the room the panes leave.
    if (event->type() == QEvent::StatusTip) {
        messagePane_->ShowPrompt(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Without a tray to come back from, a hidden window would leave a running program that no
    // one can reach: the close ends the program instead.
    if (!tray_ || !tray_->Shown() || quitting_) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    hide();
    if (!toldAboutTray_) {
        toldAboutTray_ = true;
        tray_->ShowMessage(
            QStringLiteral("Zentrova"),
            QStringLiteral("タスクトレイで動作を続けます。終了するにはトレイの"
                           "メニューから「アプリケーションの終了」を選んでください。"),
            false);
    }
}

void MainWindow::OpenLog(bool todaysFile) {
    // Before the first line of the day there is no file yet; the folder is the next best thing.
    const DailyLogFile& file = view_.LogFile();
    const QString folder = FromPath(file.Folder());
    const QString today = FromPath(file.TodayPath());
    const QString target = todaysFile && QFileInfo(today).isFile() ? today : folder;
    if (target.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(target))) {
        QMessageBox::information(this, QStringLiteral("Zentrova"),
                                 QStringLiteral("ログを開けませんでした。\n%1").arg(target));
    }
}

void MainWindow::OpenUserGuide() {
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString guide = FindUserGuide(programDir);
    if (!guide.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(guide))) return;
    // The path the user should look at: the guide that would not open, else where the
    // installation puts it.
    QMessageBox::information(
        this, QStringLiteral("Zentrova"),
        QStringLiteral("ヘルプを開けませんでした。\n%1")
            .arg(guide.isEmpty() ? UserGuideCandidates(programDir).front() : guide));
}

}  // namespace zentrova::gui
