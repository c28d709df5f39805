#pragma once

#include <QPlainTextEdit>
#include <QTimer>

namespace zentrova {
class OperationLog;
}

namespace zentrova::gui {

// The operation log as the main window shows it: read-only, white, without scroll bars, holding
// the newest lines that fit its height whole. It is rebuilt after every new line and, once a resize
// has settled, for the new height.
class LogPane final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogPane(OperationLog& log, QWidget* parent = nullptr);
    ~LogPane() override;

    // The height of one line as the pane lays it out in its font.
    qreal LineHeight() const;
    // How many lines the pane holds whole at its present height.
    int LinesThatFit() const;
    void Rebuild();
    // The whole text of the line at `pos` (viewport coordinates) when the pane cuts it off;
    // empty for a line that fits or a place without a line.
    QString ToolTipAt(QPoint pos) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Long lines are cut at the pane's right edge; the tip shows the whole line.
    bool viewportEvent(QEvent* event) override;

private:
    OperationLog& log_;
    int listenerId_;
    QTimer settle_;
};

}  // namespace zentrova::gui
