#pragma once

#include <QPlainTextEdit>
#include <QTimer>

namespace zentrova {
class OperationLog;
}

namespace zentrova::gui {

// The operation log as the main window shows it: read-only, white, without scroll bars, holding
// the newest lines that fit its height. It is rebuilt after every new line and, once a resize
// has settled, for the new height.
class LogPane final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogPane(OperationLog& log, QWidget* parent = nullptr);
    ~LogPane() override;

    // How many lines the pane holds at its present height (the font's line spacing).
    int LinesThatFit() const;
    void Rebuild();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    OperationLog& log_;
    int listenerId_;
    QTimer settle_;
};

}  // namespace zentrova::gui
