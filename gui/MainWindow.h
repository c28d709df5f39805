#pragma once

#include <QMainWindow>
#include <map>
#include <optional>
#include <string>

#include "app/Commands.h"
#include "app/StatusPanes.h"
#include "gui/DesktopNotifier.h"
#include "schedule/ImportReport.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;

namespace zentrova {
class Controller;
}  // namespace zentrova

namespace zentrova::gui {

class OutboxDialog;
class SourcesDialog;
class LogPane;
class TrayIcon;
class StatusMessagePane;
class DesktopNotifier;
class QtPrompts;
class SetupChecklist;

// The main window: menu, tool bar and accelerators built from the command table, the log pane,
// and the status bar whose panes follow the controller's state. Every command runs the handler
// of its row in the command table: in the controller, in a dialog, or in the window itself.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kIdleText = "ヘルプを表示するには F1 キーを押してください。";

    MainWindow(Controller& view, QtPrompts& prompts, QWidget* parent = nullptr);
    ~MainWindow() override;

    QAction* Action(CommandId id) const;
    QToolBar* ToolBar() const { return toolBar_; }
    LogPane* Log() const { return logPane_; }
    SetupChecklist* Checklist() const { return checklist_; }
    QLabel* Pane(StatusPane pane) const;

    // CommandId::FileSendMail hands an entry to the desktop's mail program: enabled where one is
    // registered, otherwise taken out of the menu with one of the separators around it.
    void SetMailClientAvailable(bool available);

    // Re-reads the status panes' texts from the controller.
    void RefreshStatusPanes();
    // Re-reads the set-up states into the first-run checklist; the first time they are complete,
    // start at login is offered (once the call that completed them has returned).
    void RefreshChecklist();

    // With a tray icon shown, closing the window hides it into the tray (the first time a
    // balloon says so) and the exit command quits the program; without one, closing ends it.
    void SetTray(TrayIcon* tray);
    DesktopNotifier& Notifier() const { return *notifier_; }
    TrayIcon* Tray() const { return tray_; }

    // Runs the command's handler; a command without one does nothing.
    void OnCommand(CommandId id);

    // The commands the window carries out itself (the command table's handlers call them).
    // The exit command: closes the window and ends the program, also from the tray.
    void Exit();
    // The outbox dialog, which follows the outbox while it is open.
    void OpenOutbox();
    // The calendar sources dialog.
    void OpenSources();
    void OpenUserGuide();
    // Today's log file, or the folder when there is none yet today.
    void OpenTodaysLog() { OpenLog(true); }
    void OpenLogFolder() { OpenLog(false); }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void OpenLog(bool todaysFile);
    void Notify(DesktopNotifier::Topic topic, const QString& summary, const QString& body,
                bool warning);
    // The rows the last read with notes left out, in a dialog (after a read command, or on a
    // click on its notice).
    void ShowImportReport();

    Controller& view_;
    QtPrompts& prompts_;
    std::map<CommandId, QAction*> actions_;
    QAction* sendMailSeparator_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    LogPane* logPane_ = nullptr;
    SetupChecklist* checklist_ = nullptr;
    std::map<StatusPane, QLabel*> panes_;
    OutboxDialog* outboxDlg_ = nullptr;
    SourcesDialog* sourcesDlg_ = nullptr;
    TrayIcon* tray_ = nullptr;
    StatusMessagePane* messagePane_ = nullptr;
    DesktopNotifier* notifier_ = nullptr;
    bool quitting_ = false;
    std::string lastReportPath_;
    std::optional<ImportReport> lastReport_;
    bool toldAboutTray_ = false;  // while the outbox dialog is open: follows the outbox
};

}  // namespace zentrova::gui
