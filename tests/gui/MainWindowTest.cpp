// The main window driven offscreen: its menu, tool bar and status bar, and the commands that
// reach the controller through it.
#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include "GuiFixture.h"
#include "app/Commands.h"
#include "gui/LogPane.h"
#include "gui/dialogs/AboutDialog.h"
#include "gui/dialogs/DigestConfirmDialog.h"

using namespace zentrova;
using namespace zentrova::gui;
using namespace zentrova::testing;

namespace {

// The menu as lines: "Menu/Submenu/item text=id [shortcut]", "Menu/-" for a separator.
void WalkMenu(QMenu* menu, const QString& path, QStringList& out) {
    // Actions are visited in their menu order, so the list keeps the order the user sees; an item
    // that is hidden (rather than disabled) leaves no line at all, which is how the send item and
    // its separator can vanish from the File menu.
    for (QAction* action : menu->actions()) {
        if (!action->isVisible()) continue;
        if (action->isSeparator()) {
            out << path + "/-";
        } else if (action->menu()) {
            // A submenu adds no line of its own: its text becomes one more path step and its items
            // are listed under it, e.g. "ツール(&T)/直近の予定を通知(&D)/今日の予定を通知(&D)".
            WalkMenu(action->menu(), path + "/" + action->text(), out);
        } else {
            // The number after "=" is the command id stored in the action's data, e.g.
            // "ファイル(&F)/上書き保存(&S)=57603", then " [Ctrl+S]" is added only when a shortcut is set.
            QString line =
                path + "/" + action->text() + "=" + QString::number(action->data().toInt());
            if (!action->shortcut().isEmpty()) line += " [" + action->shortcut().toString() + "]";
            out << line;
        }
    }
}

QStringList MenuLines(QMainWindow& window) {
    QStringList lines;
    // Each menu-bar entry is taken as a top-level menu whose text starts the path; the lines from
    // all menus are appended to one list in menu-bar order.
    for (QAction* top : window.menuBar()->actions()) WalkMenu(top->menu(), top->text(), lines);
    return lines;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void menuTree();
    void logCommandsOpenTodaysFileOrTheFolder();
    void sendMailItemFollowsTheDesktop();
    void toolBar_data();
    void toolBar();
    void statusBarIdleTextAndPrompt();
    void statusPanesFollowTheController();
    void fileCommandsUseTheChooser_data();
    void fileCommandsUseTheChooser();
    void saveAsCreatesANewFile();
    void digestThroughConfirmation_data();
    void digestThroughConfirmation();
    void startStop_data();
    void startStop();
    void barsToggle_data();
    void barsToggle();
    void aboutBox();
};

void MainWindowTest::menuTree() {
    GuiFixture f;
    f.Open();
    // The send item is shown only while a mail program is known, so it is switched on here to make
    // the full tree comparable.
    f.frame->SetMailClientAvailable(true);
    const QStringList expected{
        "ファイル(&F)/開く...(&O)/新規(&N)=32799",
        "ファイル(&F)/開く...(&O)/更新(&U)=32801",
        "ファイル(&F)/開く...(&O)/追加(&A)=32800",
        "ファイル(&F)/上書き保存(&S)=57603 [Ctrl+S]",
        "ファイル(&F)/名前を付けて保存(&A)...=57604",
        "ファイル(&F)/-",
        "ファイル(&F)/送信(&M)...=57612",
        "ファイル(&F)/-",
        "ファイル(&F)/アプリケーションの終了(&X)=57665",
        "編集(&E)/元に戻す(&U)=57643 [Ctrl+Z]",
        "編集(&E)/-",
        "編集(&E)/切り取り(&T)=57635 [Ctrl+X]",
        "編集(&E)/コピー(&C)=57634 [Ctrl+C]",
        "編集(&E)/貼り付け(&P)=57637 [Ctrl+V]",
        "編集(&E)/形式を選択して貼り付け(&S)...=57639",
        "表示(&V)/ツール バー(&T)=59392",
        "表示(&V)/ステータス バー(&S)=59393",
        "表示(&V)/-",
        "表示(&V)/スケジュールデータ表示(&D)=32776",
        "表示(&V)/-",
        "表示(&V)/今日のログを開く(&L)=32812",
        "表示(&V)/ログフォルダを開く(&G)=32813",
        "ツール(&T)/テスト実行(&T)=32786",
        "ツール(&T)/-",
        "ツール(&T)/今週の予定を通知(&W)=32790",
        "ツール(&T)/次週の予定を通知(&N)=32789",
        "ツール(&T)/直近の予定を通知(&D)/今日の予定を通知(&D)=32792",
        "ツール(&T)/直近の予定を通知(&D)/明日の予定を通知(&T)=32796",
        "ツール(&T)/直近の予定を通知(&D)/明後日の予定を通知(&U)=32797",
        "ツール(&T)/-",
        "ツール(&T)/基本設定(&B)=32780",
        "ツール(&T)/通信設定(&C)=32781",
        "ツール(&T)/予定通知方法設定(&A)=32783",
        "ツール(&T)/-",
        "ツール(&T)/予定送信の開始／停止(&S)=32779",
        "ツール(&T)/送信待ちメール(&O)...=32811",
        "ツール(&T)/カレンダーの同期(&Y)...=32814",
        "ヘルプ(&H)/スケジュール通知のヘルプ(&H)=57667 [F1]",
        "ヘルプ(&H)/-",
        "ヘルプ(&H)/バージョン情報 Zentrova(&A)...=57664",
    };
    // The comparison is of whole ordered lists, so a moved, renamed, added or re-numbered item,
    // shortcut or separator fails it.
    QCOMPARE(MenuLines(*f.frame), expected);

    // The edit items have no handler; the view items carry check marks.
    for (CommandId id : {CommandId::EditUndo, CommandId::EditCut, CommandId::EditCopy,
                         CommandId::EditPaste, CommandId::EditPasteSpecial}) {
        // The item's text is passed as the failure message, so a failure names the item that was
        // found enabled.
        QVERIFY2(!f.frame->Action(id)->isEnabled(), qPrintable(f.frame->Action(id)->text()));
    }
    for (CommandId id : {CommandId::ViewToolBar, CommandId::ViewStatusBar}) {
        QVERIFY(f.frame->Action(id)->isCheckable());
        QVERIFY(f.frame->Action(id)->isChecked());
    }
}

void MainWindowTest::sendMailItemFollowsTheDesktop() {
    GuiFixture f;
    f.Open();
    f.frame->SetMailClientAvailable(false);
    // QStringList::filter keeps lines containing the text, so this keeps every line of the File
    // menu, submenus included.
    const QStringList withoutMailer = MenuLines(*f.frame).filter(QStringLiteral("ファイル(&F)/"));
    QCOMPARE(withoutMailer, QStringList({
                                "ファイル(&F)/開く...(&O)/新規(&N)=32799",
                                "ファイル(&F)/開く...(&O)/更新(&U)=32801",
                                "ファイル(&F)/開く...(&O)/追加(&A)=32800",
                                "ファイル(&F)/上書き保存(&S)=57603 [Ctrl+S]",
                                "ファイル(&F)/名前を付けて保存(&A)...=57604",
                                "ファイル(&F)/-",
                                "ファイル(&F)/アプリケーションの終了(&X)=57665",
                            }));
    // Without a mail program the item is disabled as well as hidden, so its shortcut or a direct
    // trigger cannot reach it either.
    QVERIFY(!f.frame->Action(CommandId::FileSendMail)->isEnabled());

    f.frame->SetMailClientAvailable(true);
    QVERIFY(f.frame->Action(CommandId::FileSendMail)->isEnabled());
    // With the mail program back the File menu shows two separators again, against one without it:
    // the separator before the send item hides and shows along with it.
    QCOMPARE(MenuLines(*f.frame).filter(QStringLiteral("ファイル(&F)/-")).size(), 2);
}

// One data row per tool bar position plus a final "end" row; rows are named "position:id", e.g.
// "3:0" for the first separator, so a failure points at the slot.
void MainWindowTest::toolBar_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("prompt");
    struct Row {
        int id;
        const char* tip;
        const char* prompt;
    };
    // Left to right by the actions' numbers; 0 is a separator.
    const Row rows[] = {
        {32799, "新規", "スケジュールデータの新規読み込みを行います。"},
        {32801, "更新", "スケジュールデータの更新読み込みを行います。"},
        {32800, "追加", "スケジュールデータの追加読み込みを行います。"},
        {0, "", ""},
        {57603, "保存", "作業中のファイルを上書きして保存します。"},
        {57604, "名前をつけて保存", "作業中のファイルを新しい名前で保存します。"},
        {0, "", ""},
        {32790, "今週", "今週のスケジュールを送信します。"},
        {32789, "次週", "次週のスケジュールを送信します。"},
        {0, "", ""},
        {32792, "今日", "今日のスケジュールを送信します。"},
        {32796, "明日", "明日のスケジュールを送信します。"},
        {32797, "明後日", "明後日のスケジュールを送信"},
        {0, "", ""},
        {32776, "表示", "スケジュールデータを送信します。"},
        {0, "", ""},
        {57664, "バージョン情報", "プログラム情報、バージョン、著作権を表示します。"},
    };
    // The position counts separators too, so it equals the index of the action in the tool bar's
    // action list.
    int position = 0;
    for (const Row& row : rows) {
        QTest::addRow("%d:%d", position, row.id)
            << position << row.id << QString::fromUtf8(row.tip) << QString::fromUtf8(row.prompt);
        ++position;
    }
    // After the seventeen rows the position is 17, so the "end" row (id -1) checks the tool bar
    // holds exactly seventeen actions, none extra at its end.
    QTest::addRow("end") << position << -1 << QString() << QString();
}

void MainWindowTest::toolBar() {
    QFETCH(int, position);
    QFETCH(int, id);
    QFETCH(QString, toolTip);
    QFETCH(QString, prompt);
    GuiFixture f;
    f.Open();
    const QList<QAction*> actions = f.frame->ToolBar()->actions();
    // The "end" row checks only the count and returns before any indexing.
    if (id < 0) {
        QCOMPARE(actions.size(), position);
        return;
    }
    // Checked before at() so a short tool bar fails the test instead of reading past the list.
    QVERIFY(position < actions.size());
    QAction* action = actions.at(position);
    if (id == 0) {
        QVERIFY(action->isSeparator());
        return;
    }
    QCOMPARE(action->data().toInt(), id);
    QCOMPARE(action->toolTip(), toolTip);
    QCOMPARE(action->statusTip(), prompt);
    // The icon is the program's own drawing and renders.
    QVERIFY(!action->icon().pixmap(16, 16).isNull());
}

void MainWindowTest::statusBarIdleTextAndPrompt() {
    GuiFixture f;
    f.Open();
    auto* idle = f.frame->findChild<QLabel*>(QStringLiteral("messagePane"));
    QVERIFY(idle);
    QCOMPARE(idle->text(), QStringLiteral("ヘルプを表示するには F1 キーを押してください。"));
    QVERIFY(idle->isVisible());

    // Pointing at a command shows its prompt in place of the idle text; leaving it brings that
    // back.
    f.frame->Action(CommandId::DigestToday)->showStatusText(f.frame.get());
    QCOMPARE(idle->text(), QStringLiteral("今日のスケジュールを送信します。"));
    // An empty status tip is what arrives when the pointer leaves a command.
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(f.frame.get(), &leave);
    QCOMPARE(idle->text(), QStringLiteral("ヘルプを表示するには F1 キーを押してください。"));
    QVERIFY(idle->isVisible());

    // A prompt longer than the room the panes leave (the outbox pane showing, a narrow window)
    // ends in "…" before the panes, whole in the tooltip.
    f.frame->Pane(StatusPane::Outbox)->setText(QStringLiteral("送信待ち 1  送信失敗 1"));
    f.frame->Pane(StatusPane::Outbox)->show();
    // At 900 pixels wide, with the outbox pane showing, the four-times repeated prompt below
    // cannot fit in the message pane.
    f.frame->resize(900, f.frame->height());
    const QString prompt =
        QStringLiteral("スケジュールデータの新規読み込みを行います。とても長い説明が続きます。")
            .repeated(4);
    QStatusTipEvent point{prompt};
    QApplication::sendEvent(f.frame.get(), &point);
    // Layout after the resize and the event settles through the event loop, so the check waits
    // until the message pane has been given real width.
    QTRY_VERIFY(idle->width() > 100);
    QVERIFY2(idle->text().endsWith(QChar(0x2026)), qPrintable(idle->text()));
    // Dropping the trailing ellipsis leaves the shown part, which must be the start of the full
    // prompt, cut and not altered.
    QVERIFY(prompt.startsWith(idle->text().chopped(1)));
    QCOMPARE(idle->toolTip(), prompt);
    QVERIFY(idle->geometry().right() < f.frame->Pane(StatusPane::Outbox)->geometry().left());
    // The cut text must fit the pane's contents rectangle in its own font, so nothing is clipped
    // beyond the ellipsis.
    QVERIFY(idle->fontMetrics().horizontalAdvance(idle->text()) <= idle->contentsRect().width());
}

void MainWindowTest::statusPanesFollowTheController() {
    GuiFixture f;
    f.Open();
    QCOMPARE(f.PaneText(StatusPane::Data), QStringLiteral("予定データ無し"));
    QCOMPARE(f.PaneText(StatusPane::Mail), QString());
    QCOMPARE(f.PaneText(StatusPane::Notify), QStringLiteral("スケジュール停止中"));

    // Data loaded through the command, then a load that leaves the table empty.
    f.chooserAnswers = {f.WriteSchedule("one.csv", {Row("2008/04/03", "10:00", "meeting")}),
                        f.WriteSchedule("none.csv", {})};
    f.frame->Action(CommandId::ScheduleNew)->trigger();
    QCOMPARE(f.PaneText(StatusPane::Data), QStringLiteral("予定データ有り"));
    f.frame->Action(CommandId::ScheduleNew)->trigger();
    QCOMPARE(f.PaneText(StatusPane::Data), QStringLiteral("予定データ無し"));

    // A mail in flight until the wait's poll finds the mail host gone.
    f.view->Engine().ArmMailWait();
    QCOMPARE(f.PaneText(StatusPane::Mail), QStringLiteral("メール送信中"));
    // Firing the mail-wait timer by hand stands for one poll; that poll ends the wait and clears
    // the pane.
    QVERIFY(f.loop.Fire(TimerId::MailWait));
    QCOMPARE(f.PaneText(StatusPane::Mail), QString());

    // Notification running exactly between start and stop.
    f.okAnswers = {true, true};
    f.frame->Action(CommandId::StartStop)->trigger();
    QCOMPARE(f.PaneText(StatusPane::Notify), QStringLiteral("スケジュール動作中"));
    f.frame->Action(CommandId::StartStop)->trigger();
    QCOMPARE(f.PaneText(StatusPane::Notify), QStringLiteral("スケジュール停止中"));
}

void MainWindowTest::fileCommandsUseTheChooser_data() {
    QTest::addColumn<CommandId>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("choose");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("new") << CommandId::ScheduleNew << "新規ファイルを開く" << true
                         << "新規スケジュールデータを読み込みました。(%1)";
    QTest::newRow("update") << CommandId::ScheduleUpdate << "更新ファイルを開く" << true
                            << "更新スケジュールデータを読み込みました。(%1)";
    QTest::newRow("add") << CommandId::ScheduleAdd << "追加ファイルを開く" << true
                         << "追加スケジュールデータを読み込みました。(%1)";
    // The cancelled row carries no log line, since nothing may be written when the chooser is
    // dismissed.
    QTest::newRow("new, cancelled")
        << CommandId::ScheduleNew << "新規ファイルを開く" << false << "";
}

void MainWindowTest::fileCommandsUseTheChooser() {
    QFETCH(CommandId, id);
    QFETCH(QString, title);
    QFETCH(bool, choose);
    QFETCH(QString, logLine);
    GuiFixture f;
    f.Open();
    // A name in Japanese proves the path crosses the GUI's edge in CP932 and back.
    const QString file = f.WriteSchedule(
        QStringLiteral("予定表.csv"),
        {Row("2008/04/03", "10:00", "meeting"), Row("2008/04/04", "11:00", "review")});
    // A nullopt answer is the chooser being dismissed.
    f.chooserAnswers = {choose ? std::optional<QString>(file) : std::nullopt};
    f.frame->Action(id)->trigger();

    // Each command asks exactly once, with an open request and its own title.
    QCOMPARE(int(f.fileRequests.size()), 1);
    QCOMPARE(f.fileRequests[0].kind, gui::QtPrompts::FileRequest::Open);
    QCOMPARE(f.fileRequests[0].title, title);
    if (!choose) {
        // After a cancel the table stays empty and the log has no line.
        QCOMPARE(f.doc->table.Count, 0);
        QVERIFY(f.LogMessages().isEmpty());
        return;
    }
    QCOMPARE(f.doc->table.Count, 2);
    // The outcome line, then the read's summary.
    const QStringList log = f.LogMessages();
    QCOMPARE(log.size(), 2);
    // The %1 in the row's text is filled with the chosen file's full path.
    QCOMPARE(log[0], logLine.arg(file));
    // The summary line counts both rows written to the file as taken in.
    QVERIFY(log[1].startsWith(QStringLiteral("読み込み結果：取り込んだ行 2、")));
    // The log pane shows the lines as soon as they are written.
    QVERIFY(f.frame->Log()->toPlainText().endsWith(log[1]));
    // The controller keeps the path as a std::string; read back as UTF-8 it must match the
    // Japanese name chosen.
    QCOMPARE(QString::fromStdString(f.view->CurrentScheduleFile), file);
}

void MainWindowTest::saveAsCreatesANewFile() {
    GuiFixture f;
    f.Open();
    // The first answer serves the load, the second the Save As chooser.
    f.chooserAnswers = {f.WriteSchedule("in.csv", {Row("2008/04/03", "10:00", "meeting")}),
                        f.Path("新しい予定.csv")};
    f.frame->Action(CommandId::ScheduleNew)->trigger();
    f.frame->Action(CommandId::FileSaveAs)->trigger();
    // back() is the Save As request, the load's request coming before it.
    QCOMPARE(f.fileRequests.back().kind, gui::QtPrompts::FileRequest::Save);
    QCOMPARE(f.fileRequests.back().title, QStringLiteral("名前を付けて保存"));
    QVERIFY(QFile::exists(f.Path("新しい予定.csv")));
    QCOMPARE(
        f.LogMessages().last(),
        QStringLiteral("スケジュールデータ(%1)を保存しました。").arg(f.Path("新しい予定.csv")));
}

void MainWindowTest::digestThroughConfirmation_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("edited and sent") << true;
    QTest::newRow("cancelled") << false;
}

void MainWindowTest::digestThroughConfirmation() {
    QFETCH(bool, confirm);
    GuiFixture f;
    // The address is set in the profile before Open so the controller starts with it.
    f.profile.SetText(kSectionNotice, "DaySendMailToAddress", "day@example.com");
    f.Open();
    f.chooserAnswers = {f.WriteSchedule("in.csv", {Row("2008/04/02", "10:00", "meeting")})};
    f.frame->Action(CommandId::ScheduleNew)->trigger();
    // The count after the load lets the cancelled case prove the digest command wrote no line of
    // its own.
    const qsizetype linesBefore = f.LogMessages().size();

    QString shownTitle, shownAddress, caption;
    QStringList buttons;
    // The callback runs while the modal dialog is open, so the trigger below returns only after it
    // has clicked a button; the values it records are checked afterwards.
    WhenShown<gui::DigestConfirmDialog>([&](gui::DigestConfirmDialog* dialog) {
        caption = dialog->windowTitle();
        shownTitle = dialog->findChild<QLabel*>(QStringLiteral("labelTitle"))->text();
        auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("editAddress"));
        shownAddress = address->text();
        buttons = ButtonTexts(dialog);
        // The address is edited before the click, so the sent mail must use the edited one and the
        // setting keep the old one.
        address->setText(QStringLiteral("edited@example.org"));
        ClickButton(dialog, confirm ? QStringLiteral("OK") : QStringLiteral("キャンセル"));
    });
    f.frame->Action(CommandId::DigestToday)->trigger();

    QCOMPARE(caption, QStringLiteral("一括通知確認"));
    QCOMPARE(shownTitle, QStringLiteral("今日の予定(2008/04/02)"));
    QCOMPARE(shownAddress, QStringLiteral("day@example.com"));
    QCOMPARE(buttons, QStringList({"OK", "キャンセル"}));

    // Each mail handed to the mail host leaves one script in the work folder matching this
    // pattern; a cancel must leave none.
    const QStringList scripts =
        QDir(QString::fromStdString(f.Work())).entryList({QStringLiteral("$$$_MailCtrl_*.vbs")});
    if (!confirm) {
        QVERIFY(scripts.isEmpty());
        QCOMPARE(f.LogMessages().size(), linesBefore);
        QCOMPARE(f.PaneText(StatusPane::Mail), QString());
        return;
    }
    // The edited address reached the mail, this once; the setting is unchanged.
    QCOMPARE(f.view->Engine().Sender().MailTo, std::string("edited@example.org"));
    QCOMPARE(scripts.size(), 1);
    QFile script(QString::fromStdString(f.Work()) + "/" + scripts.first());
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QByteArray content = script.readAll();
    QVERIFY(content.contains("edited@example.org"));
    QVERIFY(!content.contains("day@example.com"));
    QCOMPARE(f.doc->notice.DaySendMailToAddress, std::string("day@example.com"));
    QCOMPARE(f.LogMessages().last(), QStringLiteral("今日のスケジュール通知"));
    QCOMPARE(f.PaneText(StatusPane::Mail), QStringLiteral("メール送信中"));
}

// The question depends only on the state before; the state after flips on OK and stays on Cancel.
void MainWindowTest::startStop_data() {
    QTest::addColumn<bool>("runningBefore");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("runningAfter");
    QTest::newRow("start, OK") << false << "OK"
                               << "スケジュール通知を開始しますか？" << true;
    QTest::newRow("start, cancel") << false << "キャンセル"
                                   << "スケジュール通知を開始しますか？" << false;
    QTest::newRow("stop, OK") << true << "OK"
                              << "スケジュール通知を停止しますか？" << false;
    QTest::newRow("stop, cancel") << true << "キャンセル"
                                  << "スケジュール通知を停止しますか？" << true;
}

void MainWindowTest::startStop() {
    QFETCH(bool, runningBefore);
    QFETCH(QString, button);
    QFETCH(QString, question);
    QFETCH(bool, runningAfter);
    // Real message boxes are needed here because the question itself is inspected and answered by
    // clicking its buttons.
    GuiFixture f(/*realMessageBoxes=*/true);
    f.Open();
    f.chooserAnswers = {f.WriteSchedule("in.csv", {Row("2008/04/03", "10:00", "meeting")})};
    f.frame->Action(CommandId::ScheduleNew)->trigger();
    // Starting through the engine skips the question, so only one box is shown, for the stop.
    if (runningBefore) f.view->Engine().StartNotification();

    QString shown;
    QStringList buttons;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
        shown = box->text();
        buttons = ButtonTexts(box);
        ClickButton(box, button);
    });
    f.frame->Action(CommandId::StartStop)->trigger();

    QCOMPARE(shown, question);
    QCOMPARE(buttons, QStringList({"OK", "キャンセル"}));
    // The document's flag, the tick timer and the pane must all agree on the outcome.
    QCOMPARE(f.doc->notifyRunning == 1, runningAfter);
    QCOMPARE(f.loop.IsRunning(TimerId::Tick), runningAfter);
    QCOMPARE(f.PaneText(StatusPane::Notify), runningAfter ? QStringLiteral("スケジュール動作中")
                                                          : QStringLiteral("スケジュール停止中"));
}

void MainWindowTest::barsToggle_data() {
    QTest::addColumn<CommandId>("id");
    QTest::newRow("tool bar") << CommandId::ViewToolBar;
    QTest::newRow("status bar") << CommandId::ViewStatusBar;
}

void MainWindowTest::barsToggle() {
    QFETCH(CommandId, id);
    GuiFixture f;
    f.Open();
    // The cast gives both arms of the conditional one type, QWidget*.
    QWidget* bar = id == CommandId::ViewToolBar ? static_cast<QWidget*>(f.frame->ToolBar())
                                                : f.frame->statusBar();
    QAction* action = f.frame->Action(id);
    // Both bars start shown and checked, so the first trigger hides and unchecks, the second
    // restores.
    action->trigger();
    QVERIFY(!bar->isVisible());
    QVERIFY(!action->isChecked());
    action->trigger();
    QVERIFY(bar->isVisible());
    QVERIFY(action->isChecked());
}

void MainWindowTest::aboutBox() {
    GuiFixture f;
    f.Open();
    QString caption, version;
    bool hasIcon = false;
    int width = 0;
    WhenShown<gui::AboutDialog>([&](gui::AboutDialog* dialog) {
        caption = dialog->windowTitle();
        width = dialog->width();
        version = dialog->findChild<QLabel*>(QStringLiteral("version"))->text();
        // The icon is found as any label in the dialog that holds a pixmap.
        for (QLabel* label : dialog->findChildren<QLabel*>()) hasIcon |= !label->pixmap().isNull();
        ClickButton(dialog, QStringLiteral("OK"));
    });
    f.frame->Action(CommandId::AppAbout)->trigger();
    QCOMPARE(caption, QStringLiteral("バージョン情報 Zentrova"));
    QCOMPARE(version, QStringLiteral("Zentrova Version 1.0.0.1"));
    QVERIFY(hasIcon);
    // The window manager writes the caption in the title bar beside its buttons (about three
    // title-bar heights); a box narrower than that shows the caption cut.
    const QFontMetrics title(QApplication::font());
    // For a caption 300 pixels wide in a font 20 pixels high, the box must be at least 300 + 3 * 2
    // * 20 = 420 pixels wide.
    QVERIFY2(width >= title.horizontalAdvance(caption) + 3 * 2 * title.height(),
             qPrintable(QString::number(width)));
}

void MainWindowTest::logCommandsOpenTodaysFileOrTheFolder() {
    GuiFixture f;
    // The clock fixed at 2008/04/03 gives today's log the name zentrova-20080403.log.
    f.clock.Set(2008, 4, 3, 9, 0);
    f.Open();
    f.view->KeepLogInWorkFolder();
    UrlRecorder recorder;
    // File URLs opened through QDesktopServices now go to the recorder's open slot, so nothing is
    // opened on the desktop and each URL can be checked.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    const QString work = QString::fromStdString(f.Work());
    const QString today = work + QStringLiteral("/zentrova-20080403.log");

    struct Step {
        bool writeFirst;
        CommandId command;
        QString opened;
    } steps[] = {
        {false, CommandId::LogOpenToday, work},  // no line yet today: the folder
        {false, CommandId::LogOpenFolder, work},
        {true, CommandId::LogOpenToday, today},
        {false, CommandId::LogOpenFolder, work},
    };
    // Until a line has been written today the log command opens the folder; after AddLog has
    // written one it opens today's file, while the folder command always opens the folder.
    for (const Step& step : steps) {
        if (step.writeFirst) f.view->AddLog("x");
        // Cleared before each command, so the check sees exactly the one URL that command opened.
        recorder.opened.clear();
        f.frame->Action(step.command)->trigger();
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(step.opened)});
    }
    // The handler is registered for the whole application, so it is removed once the recorder is
    // done.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
