#pragma once

namespace zentrova {

// The status bar's panes, by the indicator numbers the front ends and the status listener know
// them by. The controller names them for the front ends; the engine tells which one changed.
struct StatusPanes {
    static constexpr int kPaneData = 105;
    static constexpr int kPaneMail = 129;
    static constexpr int kPaneNotify = 101;
    static constexpr int kPaneOutbox = 130;  // "送信待ち N" / "送信失敗 N", empty when neither
};

}  // namespace zentrova
