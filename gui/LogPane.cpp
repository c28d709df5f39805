#include "gui/LogPane.h"

#include <QFontMetrics>
#include <QPalette>
#include <QScrollBar>

#include "app/log/OperationLog.h"
#include "gui/dialogs/DialogSupport.h"

namespace zentrova::gui {

namespace {
// A drag resizes the window many times a second; the pane is rebuilt once it stops.
constexpr int kSettleMs = 150;
constexpr int kMargin = 2;
}  // namespace

LogPane::LogPane(OperationLog& log, QWidget* parent) : QPlainTextEdit(parent), log_(log) {
    setObjectName(QStringLiteral("logPane1018"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setUndoRedoEnabled(false);
    document()->setDocumentMargin(kMargin);
    QPalette white = palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &LogPane::Rebuild);

    listenerId_ = log_.AddListener([this](std::string_view) { Rebuild(); });
    Rebuild();
}

LogPane::~LogPane() { log_.RemoveListener(listenerId_); }

int LogPane::LinesThatFit() const {
    const int usable = viewport()->height() - 2 * kMargin;
    const int spacing = QFontMetrics(font()).lineSpacing();
    return usable > 0 && spacing > 0 ? usable / spacing : 0;
}

void LogPane::Rebuild() {
    // The log ends every line with CR LF; in the pane a final line break would be an empty
    // line that takes the place of a real one.
    QString text = FromCp932(log_.NewestLines(LinesThatFit()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    if (text != toPlainText()) setPlainText(text);
}

void LogPane::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    settle_.start();
}

}  // namespace zentrova::gui
