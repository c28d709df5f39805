#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "gui/dialogs/DialogSupport.h"
#include "sources/SourceService.h"

namespace Ui {
class SourcesDialog;
}

namespace zentrova {
class Controller;
}  // namespace zentrova

namespace zentrova::gui {

// The calendar sources under ツール: each source's address, calendars, latest sync and its
// result. "追加" runs the same add and discovery as the command line (sources::SourceService),
// with the certificate trust typed beside the address (a CA file, a pinned SHA-256; neither:
// the system store), shown for the selected source; "テスト" syncs the selected source and says
// how it went, "削除" removes it after asking,
// "今すぐ同期" syncs all. The work runs on the window's thread (the sync shares the table with
// the engine's tick), within the sync's time budget, under a busy cursor.
class SourcesDialog final : public QDialog {
    Q_OBJECT
public:
    // http carries the requests (the program's libcurl client; a test's scripted one); before
    // each piece of work beginWork (when given) starts its time budget.
    SourcesDialog(Controller& view, sources::HttpClient& http, DialogMessages messages,
                  std::function<void()> beginWork = {}, QWidget* parent = nullptr);
    ~SourcesDialog() override;

    // Rebuilds the rows from the stored sources.
    void Rebuild();

    // How "ファイル指定" asks for the CA file (a test's own; a file dialog otherwise).
    using PathPicker = std::function<std::optional<QString>(QWidget* parent, const QString& start)>;
    void SetCaFilePicker(PathPicker picker) { pickCaFile_ = std::move(picker); }

private:
    std::optional<int> SelectedId() const;
    // The buttons and the selected source's trust.
    void UpdateButtons();
    // After a piece of work: the status pane and the rows.
    void AfterWork();
    void OnAdd();
    void OnTest();
    void OnRemove();
    void OnSyncAll();

    Controller& view_;
    sources::SourceService service_;
    DialogMessages messages_;
    std::function<void()> beginWork_;
    PathPicker pickCaFile_;
    std::unique_ptr<Ui::SourcesDialog> ui_;
};

}  // namespace zentrova::gui
