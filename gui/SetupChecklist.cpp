#include "gui/SetupChecklist.h"

#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace zentrova::gui {

namespace {

struct StepText {
    const char* objectName;
    const char* name;
    const char* what;
};

// In the order of kSetupSteps.
constexpr StepText kStepTexts[] = {
    {"setupMail", "通信設定", "送信元のメールアドレスと SMTP サーバーを設定します"},
    {"setupRecipient", "通知先", "通知メールの送信先アドレスを設定します"},
    {"setupScheduleFile", "予定ファイル",
     "読み込む予定ファイル (CSV または iCalendar) を指定します"},
    {"setupStart", "通知の開始", "スケジュール通知を開始します"},
};
static_assert(std::size(kStepTexts) == kSetupSteps.size());

// A flat button whose text starts at its left edge, two pixels below the top and four from the
// side inside the style's frame. Painted here rather than by a style sheet: a widget's own style
// sheet puts it under the style-sheet style, whose parsing and polish cost a first start more
// than the rest of the checklist.
class LineButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override {
        const QMargins room = Padding();
        return fontMetrics().size(Qt::TextShowMnemonic, text()) +
               QSize(room.left() + room.right(), room.top() + room.bottom());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        const QRect contents = rect().marginsRemoved(Padding());
        QRect textRect = contents;
        if (option.state & (QStyle::State_On | QStyle::State_Sunken))
            textRect.translate(
                style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
        int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
        if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
            flags |= Qt::TextHideMnemonic;
        painter.drawItemText(textRect, flags, option.palette, isEnabled(), text(),
                             QPalette::ButtonText);
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = contents;
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }

private:
    QMargins Padding() const {
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        return QMargins(4 + frame, 2 + frame, 4 + frame, 2 + frame);
    }
};

QString LineText(const StepText& text, bool done) {
    return (done ? QStringLiteral("［済］") : QStringLiteral("［未］")) +
           QString::fromUtf8(text.name) + QStringLiteral("　") + QString::fromUtf8(text.what);
}

}  // namespace

SetupChecklist::SetupChecklist(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("setupChecklist"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(0);
    title_ = new QLabel(QStringLiteral("はじめに：次の設定を済ませると、予定の通知が始まります。"),
                        this);
    title_->setObjectName(QStringLiteral("setupTitle"));
    layout->addWidget(title_);
    for (SetupStep step : kSetupSteps) {
        const StepText& text = kStepTexts[static_cast<std::size_t>(step)];
        auto* line = new LineButton(LineText(text, false), this);
        line->setObjectName(QString::fromUtf8(text.objectName));
        line->setAccessibleName(QString::fromUtf8(text.name));
        line->setFlat(true);
        line->setFocusPolicy(Qt::StrongFocus);
        // Outside a dialog a button takes Enter only when it is an auto-default one.
        line->setAutoDefault(true);
        const CommandId command = StepCommand(step);
        connect(line, &QPushButton::clicked, this,
                [this, command] { emit CommandRequested(command); });
        layout->addWidget(line);
        lines_[static_cast<std::size_t>(step)] = line;
    }
}

void SetupChecklist::ShowState(const SetupState& state) {
    for (SetupStep step : kSetupSteps) {
        const StepText& text = kStepTexts[static_cast<std::size_t>(step)];
        QPushButton* line = Line(step);
        const bool done = state.Done(step);
        line->setText(LineText(text, done));
        line->setAccessibleDescription(done ? QStringLiteral("済み") : QStringLiteral("未完了"));
    }
    // A running notification has nothing to start; the command would offer to stop it.
    Line(SetupStep::Start)->setEnabled(!state.Done(SetupStep::Start));
    setVisible(!state.Complete());
}

}  // namespace zentrova::gui
