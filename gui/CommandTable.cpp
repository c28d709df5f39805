#include "gui/CommandTable.h"

#include <algorithm>
#include <array>

#include "app/Commands.h"

namespace zentrova::gui {

namespace {

// Prompts of the commands the window frame itself provides (exit, edit, bars, help) are this
// program's own; the others are the command strings the program has always carried.
constexpr std::array kCommands{
    CommandInfo{ID_SCHEDULE_NEW, "新規(&N)", "スケジュールデータの新規読み込みを行います。\n新規",
                "", "file-new"},
    CommandInfo{ID_SCHEDULE_UPDATE, "更新(&U)",
                "スケジュールデータの更新読み込みを行います。\n更新", "", "file-update"},
    CommandInfo{ID_SCHEDULE_ADD, "追加(&A)", "スケジュールデータの追加読み込みを行います。\n追加",
                "", "file-add"},
    CommandInfo{ID_FILE_SAVE, "上書き保存(&S)", "作業中のファイルを上書きして保存します。\n保存",
                "Ctrl+S", "file-save"},
    CommandInfo{ID_FILE_SAVE_AS, "名前を付けて保存(&A)...",
                "作業中のファイルを新しい名前で保存します。\n名前をつけて保存", "", "file-save-as"},
    CommandInfo{ID_FILE_SEND_MAIL, "送信(&M)...", "標準メーラを使って、スケジュールを送信", "", ""},
    CommandInfo{ID_APP_EXIT, "アプリケーションの終了(&X)", "アプリケーションを終了します。\n終了",
                "", ""},
    CommandInfo{ID_EDIT_UNDO, "元に戻す(&U)", "直前の操作を元に戻します。\n元に戻す", "Ctrl+Z", ""},
    CommandInfo{ID_EDIT_CUT, "切り取り(&T)",
                "選択範囲を切り取ってクリップボードに移します。\n切り取り", "Ctrl+X", ""},
    CommandInfo{ID_EDIT_COPY, "コピー(&C)",
                "選択範囲をコピーしてクリップボードに入れます。\nコピー", "Ctrl+C", ""},
    CommandInfo{ID_EDIT_PASTE, "貼り付け(&P)", "クリップボードの内容を貼り付けます。\n貼り付け",
                "Ctrl+V", ""},
    CommandInfo{ID_EDIT_PASTE_SPECIAL, "形式を選択して貼り付け(&S)...",
                "クリップボードの内容を形式を選んで貼り付けます。\n形式を選択して貼り付け", "", ""},
    CommandInfo{ID_VIEW_TOOLBAR, "ツール バー(&T)",
                "ツール バーの表示と非表示を切り替えます。\nツール バー", "", ""},
    CommandInfo{ID_VIEW_STATUS_BAR, "ステータス バー(&S)",
                "ステータス バーの表示と非表示を切り替えます。\nステータス バー", "", ""},
    CommandInfo{ID_SCHEDULE_DISPLAY, "スケジュールデータ表示(&D)",
                "スケジュールデータを送信します。\n表示", "", "schedule-display"},
    CommandInfo{ID_TEST_RUN, "テスト実行(&T)", "スケジュールをテスト実行", "", ""},
    CommandInfo{ID_DIGEST_THIS_WEEK, "今週の予定を通知(&W)",
                "今週のスケジュールを送信します。\n今週", "", "digest-this-week"},
    CommandInfo{ID_DIGEST_NEXT_WEEK, "次週の予定を通知(&N)",
                "次週のスケジュールを送信します。\n次週", "", "digest-next-week"},
    CommandInfo{ID_DIGEST_TODAY, "今日の予定を通知(&D)", "今日のスケジュールを送信します。\n今日",
                "", "digest-today"},
    CommandInfo{ID_DIGEST_TOMORROW, "明日の予定を通知(&T)",
                "明日のスケジュールを送信します。\n明日", "", "digest-tomorrow"},
    CommandInfo{ID_DIGEST_DAY_AFTER, "明後日の予定を通知(&U)", "明後日のスケジュールを送信\n明後日",
                "", "digest-day-after"},
    CommandInfo{ID_BASE_SETTINGS, "基本設定(&B)", "基本的な運用設定", "", ""},
    CommandInfo{ID_COM_SETTINGS, "通信設定(&C)", "メールアドレス、サーバ等の通信設定", "", ""},
    CommandInfo{ID_NOTICE_SETTINGS, "予定通知方法設定(&A)", "スケジュール通知先、通知方法等の設定",
                "", ""},
    CommandInfo{ID_START_STOP, "予定送信の開始／停止(&S)", "スケジュール通知の開始・終了設定", "",
                ""},
    CommandInfo{ID_OUTBOX, "送信待ちメール(&O)...", "送信待ち・送信失敗のメールを表示します。", "",
                ""},
    CommandInfo{ID_LOG_OPEN_TODAY, "今日のログを開く(&L)", "今日の動作ログのファイルを開きます。",
                "", ""},
    CommandInfo{ID_LOG_OPEN_FOLDER, "ログフォルダを開く(&G)",
                "動作ログのファイルがあるフォルダを開きます。", "", ""},
    CommandInfo{ID_HELP_INDEX, "スケジュール通知のヘルプ(&H)", "ヘルプを表示します。\nヘルプ", "F1",
                ""},
    CommandInfo{ID_APP_ABOUT, "バージョン情報 Zentrova(&A)...",
                "プログラム情報、バージョン、著作権を表示します。\nバージョン情報", "", "about"},
};

using R = MenuRow;
constexpr std::array kMenu{
    R{R::Menu, 0, "ファイル(&F)"},
    R{R::Submenu, 0, "開く...(&O)"},
    R{R::Item, ID_SCHEDULE_NEW, nullptr},
    R{R::Item, ID_SCHEDULE_UPDATE, nullptr},
    R{R::Item, ID_SCHEDULE_ADD, nullptr},
    R{R::End, 0, nullptr},
    R{R::Item, ID_FILE_SAVE, nullptr},
    R{R::Item, ID_FILE_SAVE_AS, nullptr},
    R{R::Separator, 0, nullptr},
    R{R::Item, ID_FILE_SEND_MAIL, nullptr},
    R{R::Separator, 0, nullptr},
    R{R::Item, ID_APP_EXIT, nullptr},
    R{R::End, 0, nullptr},

    R{R::Menu, 0, "編集(&E)"},
    R{R::Item, ID_EDIT_UNDO, nullptr},
    R{R::Separator, 0, nullptr},
    R{R::Item, ID_EDIT_CUT, nullptr},
    R{R::Item, ID_EDIT_COPY, nullptr},
    R{R::Item, ID_EDIT_PASTE, nullptr},
    R{R::Item, ID_EDIT_PASTE_SPECIAL, nullptr},
    R{R::End, 0, nullptr},

    R{R::Menu, 0, "表示(&V)"},
    R{R::Item, ID_VIEW_TOOLBAR, nullptr},
    R{R::Item, ID_VIEW_STATUS_BAR, nullptr},
    R{R::Separator, 0, nullptr},
    R{R::Item, ID_SCHEDULE_DISPLAY, nullptr},
    R{R::Separator, 0, nullptr},
    R{R::Item, ID_LOG_OPEN_TODAY, nullptr},
    R{R::Item, ID_LOG_OPEN_FOLDER, nullptr},
    R{R::End, 0, nullptr},

    R{R::Menu, 0, "ツール(&T)"},
    R{R::Item, ID_TEST_RUN, nullptr},
    R{R::Separator, 0, nullptr},
    R{R::Item, ID_DIGEST_THIS_WEEK, nullptr},
    R{R::Item, ID_DIGEST_NEXT_WEEK, nullptr},
    R{R::Submenu, 0, "直近の予定を通知(&D)"},
    R{R::Item, ID_DIGEST_TODAY, nullptr},
    R{R::Item, ID_DIGEST_TOMORROW, nullptr},
    R{R::Item, ID_DIGEST_DAY_AFTER, nullptr},
    R{R::End, 0, nullptr},
    R{R::Separator, 0, nullptr},
    R{R::Item, ID_BASE_SETTINGS, nullptr},
    R{R::Item, ID_COM_SETTINGS, nullptr},
    R{R::Item, ID_NOTICE_SETTINGS, nullptr},
    R{R::Separator, 0, nullptr},
    R{R::Item, ID_START_STOP, nullptr},
    R{R::Item, ID_OUTBOX, nullptr},
    R{R::End, 0, nullptr},

    R{R::Menu, 0, "ヘルプ(&H)"},
    R{R::Item, ID_HELP_INDEX, nullptr},
    R{R::Separator, 0, nullptr},
    R{R::Item, ID_APP_ABOUT, nullptr},
    R{R::End, 0, nullptr},
};

constexpr std::array kToolBar{
    int{ID_SCHEDULE_NEW},
    int{ID_SCHEDULE_UPDATE},
    int{ID_SCHEDULE_ADD},
    0,
    int{ID_FILE_SAVE},
    int{ID_FILE_SAVE_AS},
    0,
    int{ID_DIGEST_THIS_WEEK},
    int{ID_DIGEST_NEXT_WEEK},
    0,
    int{ID_DIGEST_TODAY},
    int{ID_DIGEST_TOMORROW},
    int{ID_DIGEST_DAY_AFTER},
    0,
    int{ID_SCHEDULE_DISPLAY},
    0,
    int{ID_APP_ABOUT},
};

// Ctrl+N is bound on purpose to a command that does nothing, so the key is taken and inert.
constexpr std::array kAccelerators{
    Accelerator{"Ctrl+N", ID_FILE_NEW},
    Accelerator{"Shift+F1", ID_HELP_INDEX},
};

}  // namespace

std::span<const CommandInfo> Commands() { return kCommands; }

const CommandInfo* FindCommand(int id) {
    auto it = std::find_if(kCommands.begin(), kCommands.end(),
                           [id](const CommandInfo& c) { return c.id == id; });
    return it == kCommands.end() ? nullptr : &*it;
}

std::span<const MenuRow> MenuRows() { return kMenu; }
std::span<const int> ToolBarIds() { return kToolBar; }
std::span<const Accelerator> Accelerators() { return kAccelerators; }

QString StatusPrompt(const CommandInfo& command) {
    return QString::fromUtf8(command.prompt).section(QLatin1Char('\n'), 0, 0);
}

QString ToolTipText(const CommandInfo& command) {
    QString prompt = QString::fromUtf8(command.prompt);
    const qsizetype lineBreak = prompt.indexOf(QLatin1Char('\n'));
    return lineBreak < 0 ? QString() : prompt.mid(lineBreak + 1);
}

}  // namespace zentrova::gui
