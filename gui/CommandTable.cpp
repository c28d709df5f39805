/*
 * Holds the window's commands, menu tree, tool bar buttons and extra keys as fixed arrays and
 * hands them out as spans, with an id lookup and two helpers that split a prompt string. Each
 * command row pairs its texts with a handler made by small templates that bind a Controller
 * member, a MainWindow member, a dialog runner or a digest kind, so every handler has the same
 * plain function-pointer type. The menu, tool bar and accelerator tables name commands only by id,
 * and FindCommand turns an id into its row. The arrays have static storage, so the returned spans
 * and row pointers stay valid for the whole run.
 */
#include "gui/CommandTable.h"

#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <array>

#include "app/Controller.h"
#include "gui/MainWindow.h"
#include "gui/dialogs/AboutDialog.h"
#include "gui/dialogs/Dialogs.h"

namespace zentrova::gui {

namespace {

// The handlers, each for one kind of command.
template <FileCommandResult (Controller::*command)()>
void FileCommand(MainWindow&, Controller& controller) {
    // The file commands log and show their own outcome; the result is for the command line.
    (void)(controller.*command)();
}

// The kind is a template argument because a CommandHandler is a bare function pointer and cannot
// carry a captured value; each DigestKind gets its own instantiated function.
template <DigestKind kind>
void DigestCommand(MainWindow&, Controller& controller) {
    controller.Engine().OnDigestCommand(kind);
}

void StartStop(MainWindow&, Controller& controller) { controller.Engine().OnStartStop(); }

// The window is passed as the runner's QWidget argument; the runner's int result is discarded,
// because the command has nothing to do with it.
template <int (*run)(QWidget*, Controller&)>
void DialogCommand(MainWindow& window, Controller& controller) {
    run(&window, controller);
}

// The member is fixed at compile time and called on the window passed in; the controller goes
// unused.
template <void (MainWindow::*command)()>
void WindowCommand(MainWindow& window, Controller&) {
    (window.*command)();
}

// The bar follows the action's checked state rather than flipping its own visibility, so the bar
// and the menu check mark cannot drift apart; Action must return a non-null action for
// ViewToolBar, since it is dereferenced unchecked.
void ShowToolBar(MainWindow& window, Controller&) {
    window.ToolBar()->setVisible(window.Action(CommandId::ViewToolBar)->isChecked());
}

void ShowStatusBar(MainWindow& window, Controller&) {
    window.statusBar()->setVisible(window.Action(CommandId::ViewStatusBar)->isChecked());
}

// The dialog lives on the stack and is modal, so it is destroyed as soon as exec returns.
void ShowAbout(MainWindow& window, Controller&) {
    AboutDialog about(&window);
    about.exec();
}

// Prompts of the commands the window frame itself provides (exit, edit, bars, help) are this
// program's own; the others are the command strings the program has always carried.
constexpr std::array kCommands{
    CommandInfo{CommandId::ScheduleNew, "新規(&N)",
                "スケジュールデータの新規読み込みを行います。\n新規", "", "file-new",
                FileCommand<&Controller::OnFileNew>},
    CommandInfo{CommandId::ScheduleUpdate, "更新(&U)",
                "スケジュールデータの更新読み込みを行います。\n更新", "", "file-update",
                FileCommand<&Controller::OnFileUpdate>},
    CommandInfo{CommandId::ScheduleAdd, "追加(&A)",
                "スケジュールデータの追加読み込みを行います。\n追加", "", "file-add",
                FileCommand<&Controller::OnFileAdd>},
    CommandInfo{CommandId::FileSave, "上書き保存(&S)",
                "作業中のファイルを上書きして保存します。\n保存", "Ctrl+S", "file-save",
                FileCommand<&Controller::OnFileSave>},
    CommandInfo{CommandId::FileSaveAs, "名前を付けて保存(&A)...",
                "作業中のファイルを新しい名前で保存します。\n名前をつけて保存", "", "file-save-as",
                FileCommand<&Controller::OnFileSaveAs>},
    CommandInfo{CommandId::FileSendMail, "送信(&M)...", "標準メーラを使って、スケジュールを送信",
                "", "", DialogCommand<RunSelectAndSend>},
    CommandInfo{CommandId::AppExit, "アプリケーションの終了(&X)",
                "アプリケーションを終了します。\n終了", "", "", WindowCommand<&MainWindow::Exit>},
    CommandInfo{CommandId::EditUndo, "元に戻す(&U)", "直前の操作を元に戻します。\n元に戻す",
                "Ctrl+Z", "", nullptr},
    CommandInfo{CommandId::EditCut, "切り取り(&T)",
                "選択範囲を切り取ってクリップボードに移します。\n切り取り", "Ctrl+X", "", nullptr},
    CommandInfo{CommandId::EditCopy, "コピー(&C)",
                "選択範囲をコピーしてクリップボードに入れます。\nコピー", "Ctrl+C", "", nullptr},
    CommandInfo{CommandId::EditPaste, "貼り付け(&P)",
                "クリップボードの内容を貼り付けます。\n貼り付け", "Ctrl+V", "", nullptr},
    CommandInfo{CommandId::EditPasteSpecial, "形式を選択して貼り付け(&S)...",
                "クリップボードの内容を形式を選んで貼り付けます。\n形式を選択して貼り付け", "", "",
                nullptr},
    CommandInfo{CommandId::ViewToolBar, "ツール バー(&T)",
                "ツール バーの表示と非表示を切り替えます。\nツール バー", "", "", ShowToolBar},
    CommandInfo{CommandId::ViewStatusBar, "ステータス バー(&S)",
                "ステータス バーの表示と非表示を切り替えます。\nステータス バー", "", "",
                ShowStatusBar},
    CommandInfo{CommandId::ScheduleDisplay, "スケジュールデータ表示(&D)",
                "スケジュールデータを送信します。\n表示", "", "schedule-display",
                DialogCommand<RunScheduleDisplay>},
    CommandInfo{CommandId::TestRun, "テスト実行(&T)", "スケジュールをテスト実行", "", "",
                DialogCommand<RunTestRun>},
    CommandInfo{CommandId::DigestThisWeek, "今週の予定を通知(&W)",
                "今週のスケジュールを送信します。\n今週", "", "digest-this-week",
                DigestCommand<DigestKind::ThisWeek>},
    CommandInfo{CommandId::DigestNextWeek, "次週の予定を通知(&N)",
                "次週のスケジュールを送信します。\n次週", "", "digest-next-week",
                DigestCommand<DigestKind::NextWeek>},
    CommandInfo{CommandId::DigestToday, "今日の予定を通知(&D)",
                "今日のスケジュールを送信します。\n今日", "", "digest-today",
                DigestCommand<DigestKind::Today>},
    CommandInfo{CommandId::DigestTomorrow, "明日の予定を通知(&T)",
                "明日のスケジュールを送信します。\n明日", "", "digest-tomorrow",
                DigestCommand<DigestKind::Tomorrow>},
    CommandInfo{CommandId::DigestDayAfter, "明後日の予定を通知(&U)",
                "明後日のスケジュールを送信\n明後日", "", "digest-day-after",
                DigestCommand<DigestKind::DayAfterTomorrow>},
    CommandInfo{CommandId::BaseSettings, "基本設定(&B)", "基本的な運用設定", "", "",
                DialogCommand<RunBaseSettings>},
    CommandInfo{CommandId::ComSettings, "通信設定(&C)", "メールアドレス、サーバ等の通信設定", "",
                "", DialogCommand<RunCommunicationSettings>},
    CommandInfo{CommandId::NoticeSettings, "予定通知方法設定(&A)",
                "スケジュール通知先、通知方法等の設定", "", "", DialogCommand<RunNoticeSettings>},
    CommandInfo{CommandId::StartStop, "予定送信の開始／停止(&S)",
                "スケジュール通知の開始・終了設定", "", "", StartStop},
    CommandInfo{CommandId::Outbox, "送信待ちメール(&O)...",
                "送信待ち・送信失敗のメールを表示します。", "", "",
                WindowCommand<&MainWindow::OpenOutbox>},
    CommandInfo{CommandId::Sources, "カレンダーの同期(&Y)...",
                "同期するカレンダー（CalDAV、公開カレンダー）を表示します。", "", "",
                WindowCommand<&MainWindow::OpenSources>},
    CommandInfo{CommandId::LogOpenToday, "今日のログを開く(&L)",
                "今日の動作ログのファイルを開きます。", "", "",
                WindowCommand<&MainWindow::OpenTodaysLog>},
    CommandInfo{CommandId::LogOpenFolder, "ログフォルダを開く(&G)",
                "動作ログのファイルがあるフォルダを開きます。", "", "",
                WindowCommand<&MainWindow::OpenLogFolder>},
    CommandInfo{CommandId::HelpIndex, "スケジュール通知のヘルプ(&H)",
                "ヘルプを表示します。\nヘルプ", "F1", "",
                WindowCommand<&MainWindow::OpenUserGuide>},
    CommandInfo{CommandId::AppAbout, "バージョン情報 Zentrova(&A)...",
                "プログラム情報、バージョン、著作権を表示します。\nバージョン情報", "", "about",
                ShowAbout},
};

using R = MenuRow;
// Rows are read in order as a tree: each Menu or Submenu must be closed by a later End, and Item
// and Separator rows go to the innermost open one. In the File menu, the Submenu row opens the
// open submenu, the three schedule items fill it, the first End closes it, and the last End closes
// File. Non-Item rows carry an empty id and non-menu rows a null text.
constexpr std::array kMenu{
    R{R::Menu, {}, "ファイル(&F)"},
    R{R::Submenu, {}, "開く...(&O)"},
    R{R::Item, CommandId::ScheduleNew, nullptr},
    R{R::Item, CommandId::ScheduleUpdate, nullptr},
    R{R::Item, CommandId::ScheduleAdd, nullptr},
    R{R::End, {}, nullptr},
    R{R::Item, CommandId::FileSave, nullptr},
    R{R::Item, CommandId::FileSaveAs, nullptr},
    R{R::Separator, {}, nullptr},
    R{R::Item, CommandId::FileSendMail, nullptr},
    R{R::Separator, {}, nullptr},
    R{R::Item, CommandId::AppExit, nullptr},
    R{R::End, {}, nullptr},

    R{R::Menu, {}, "編集(&E)"},
    R{R::Item, CommandId::EditUndo, nullptr},
    R{R::Separator, {}, nullptr},
    R{R::Item, CommandId::EditCut, nullptr},
    R{R::Item, CommandId::EditCopy, nullptr},
    R{R::Item, CommandId::EditPaste, nullptr},
    R{R::Item, CommandId::EditPasteSpecial, nullptr},
    R{R::End, {}, nullptr},

    R{R::Menu, {}, "表示(&V)"},
    R{R::Item, CommandId::ViewToolBar, nullptr},
    R{R::Item, CommandId::ViewStatusBar, nullptr},
    R{R::Separator, {}, nullptr},
    R{R::Item, CommandId::ScheduleDisplay, nullptr},
    R{R::Separator, {}, nullptr},
    R{R::Item, CommandId::LogOpenToday, nullptr},
    R{R::Item, CommandId::LogOpenFolder, nullptr},
    R{R::End, {}, nullptr},

    R{R::Menu, {}, "ツール(&T)"},
    R{R::Item, CommandId::TestRun, nullptr},
    R{R::Separator, {}, nullptr},
    R{R::Item, CommandId::DigestThisWeek, nullptr},
    R{R::Item, CommandId::DigestNextWeek, nullptr},
    R{R::Submenu, {}, "直近の予定を通知(&D)"},
    R{R::Item, CommandId::DigestToday, nullptr},
    R{R::Item, CommandId::DigestTomorrow, nullptr},
    R{R::Item, CommandId::DigestDayAfter, nullptr},
    R{R::End, {}, nullptr},
    R{R::Separator, {}, nullptr},
    R{R::Item, CommandId::BaseSettings, nullptr},
    R{R::Item, CommandId::ComSettings, nullptr},
    R{R::Item, CommandId::NoticeSettings, nullptr},
    R{R::Separator, {}, nullptr},
    R{R::Item, CommandId::StartStop, nullptr},
    R{R::Item, CommandId::Outbox, nullptr},
    R{R::Item, CommandId::Sources, nullptr},
    R{R::End, {}, nullptr},

    R{R::Menu, {}, "ヘルプ(&H)"},
    R{R::Item, CommandId::HelpIndex, nullptr},
    R{R::Separator, {}, nullptr},
    R{R::Item, CommandId::AppAbout, nullptr},
    R{R::End, {}, nullptr},
};

// A separator is a button without a command.
using Button = std::optional<CommandId>;
// Twelve buttons and five separators, left to right. Each id here has a non-empty icon in its
// command row; a button added for a command without one would have no picture.
constexpr std::array kToolBar{
    Button{CommandId::ScheduleNew},
    Button{CommandId::ScheduleUpdate},
    Button{CommandId::ScheduleAdd},
    Button{},
    Button{CommandId::FileSave},
    Button{CommandId::FileSaveAs},
    Button{},
    Button{CommandId::DigestThisWeek},
    Button{CommandId::DigestNextWeek},
    Button{},
    Button{CommandId::DigestToday},
    Button{CommandId::DigestTomorrow},
    Button{CommandId::DigestDayAfter},
    Button{},
    Button{CommandId::ScheduleDisplay},
    Button{},
    Button{CommandId::AppAbout},
};

// Ctrl+N is bound on purpose to a command without a row, so the key is taken and inert.
constexpr std::array kAccelerators{
    Accelerator{"Ctrl+N", CommandId::FileNew},
    Accelerator{"Shift+F1", CommandId::HelpIndex},
};

}  // namespace

// A view of the static array; the span stays valid for the whole program.
std::span<const CommandInfo> Commands() { return kCommands; }

// A linear search over the 31 command rows, in which the first match wins, so a duplicated id
// would hide its later row. FindCommand(CommandId::FileNew) returns nullptr, because no row has
// that id; this is how the Ctrl+N accelerator stays inert.
const CommandInfo* FindCommand(CommandId id) {
    auto it = std::find_if(kCommands.begin(), kCommands.end(),
                           [id](const CommandInfo& c) { return c.id == id; });
    return it == kCommands.end() ? nullptr : &*it;
}

std::span<const MenuRow> MenuRows() { return kMenu; }
std::span<const std::optional<CommandId>> ToolBarIds() { return kToolBar; }
std::span<const Accelerator> Accelerators() { return kAccelerators; }

// The prompts are UTF-8 Japanese, hence fromUtf8. section keeps the text before the first line
// break, or the whole prompt when there is none: the ScheduleNew prompt gives its first sentence,
// while the Outbox prompt, which has no break, is shown in full.
QString StatusPrompt(const CommandInfo& command) {
    return QString::fromUtf8(command.prompt).section(QLatin1Char('\n'), 0, 0);
}

QString ToolTipText(const CommandInfo& command) {
    QString prompt = QString::fromUtf8(command.prompt);
    const qsizetype lineBreak = prompt.indexOf(QLatin1Char('\n'));
    // Only the first break splits the prompt, and everything after it is kept. The ScheduleNew
    // prompt gives the tool tip 新規, while TestRun's prompt, which has no break, gives an empty
    // tip.
    return lineBreak < 0 ? QString() : prompt.mid(lineBreak + 1);
}

}  // namespace zentrova::gui
