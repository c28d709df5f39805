#include "gui/LogPane.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPalette>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>

#include "gui/dialogs/DialogSupport.h"
#include "log/OperationLog.h"

namespace zentrova::gui {

namespace {
// A drag resizes the window many times a second; the pane is rebuilt once it stops.
constexpr int kSettleMs = 150;
constexpr int kMargin = 2;
}  // namespace

LogPane::LogPane(OperationLog& log, QWidget* parent) : QPlainTextEdit(parent), log_(log) {
    setObjectName(QStringLiteral("logPane"));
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

qreal LogPane::LineHeight() const {
    // Laid out as the pane lays out its own lines: a Japanese font gives a line more height than
    // its line spacing says, and the difference adds up to whole lines over a tall pane.
    QTextDocument sample;
    sample.setDefaultFont(font());
    auto* layout = new QPlainTextDocumentLayout(&sample);
    sample.setDocumentLayout(layout);
    sample.setPlainText(QStringLiteral("04/03 09:05:07 \u9001\u4fe1 Ag\n"));
    return layout->blockBoundingRect(sample.firstBlock()).height();
}

int LogPane::LinesThatFit() const {
    const int usable = viewport()->height() - 2 * kMargin;
    const qreal height = LineHeight();
    return usable > 0 && height > 0 ? static_cast<int>(usable / height) : 0;
}

void LogPane::Rebuild() {
    // The log ends every line with CR LF; in the pane a final line break would be an empty
    // line that takes the place of a real one.
    QString text = FromCp932(log_.NewestLines(LinesThatFit()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    if (text != toPlainText()) setPlainText(text);
}

QString LogPane::ToolTipAt(QPoint pos) const {
    const QTextBlock block = cursorForPosition(pos).block();
    const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
    if (!block.isValid() || !box.contains(QPointF(box.left(), pos.y()))) return {};
    const QString text = block.text();
    const int room = viewport()->width() - 2 * kMargin;
    return QFontMetrics(font()).horizontalAdvance(text) > room ? text : QString();
}

bool LogPane::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QPlainTextEdit::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    if (QString tip = ToolTipAt(help->pos()); !tip.isEmpty()) {
        QToolTip::showText(help->globalPos(), tip, viewport());
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

void LogPane::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    settle_.start();
}

}  // namespace zentrova::gui
