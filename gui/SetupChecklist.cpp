#include "gui/SetupChecklist.h"

#include <QLabel>
#include <QPushButton>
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
        auto* line = new QPushButton(LineText(text, false), this);
        line->setObjectName(QString::fromUtf8(text.objectName));
        line->setAccessibleName(QString::fromUtf8(text.name));
        line->setFlat(true);
        line->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 4px;"));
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
