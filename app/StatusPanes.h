#pragma once

namespace zentrova {

// The status bar's panes. The numbers are the indicator numbers the design names them by (and
// the main window's object names for them, "pane105"); the controller tells each one's text,
// the engine which one changed.
enum class StatusPane : int {
    Notify = 101,
    Data = 105,
    Mail = 129,
    Outbox = 130,  // "送信待ち N" / "送信失敗 N", empty when neither
    Sources =
        131,  // "カレンダー同期失敗 N", empty when every calendar source's latest sync went well
};

}  // namespace zentrova
