/*
 * Runs a TestRun over the document's table, notice settings and base between two chosen dates, and
 * feeds its output into a text view one step at a time. StartRun checks the range through Start,
 * and it clears the view and starts the timer only once Start reports Started. Each timer tick
 * calls Step until the run ends by itself, which emits RunFinished. StopRun and reject stop the
 * timer before they end the run.
 */
#include "gui/dialogs/TestRunDialog.h"

#include <QScrollBar>
#include <QTextCursor>

#include "app/Controller.h"
#include "ui_TestRunDialog.h"

namespace zentrova::gui {

namespace {

QDate ToDate(const CalendarTime& t) { return QDate(t.year, t.month, t.day); }

CalendarTime ToCalendar(const QDate& d) {
    // Only year, month and day are set; the other fields stay as CalendarTime{} leaves them.
    CalendarTime t{};
    t.year = d.year();
    t.month = d.month();
    t.day = d.day();
    return t;
}

}  // namespace

TestRunDialog::TestRunDialog(Controller& view, QWidget* parent)
    : QDialog(parent),
      view_(view),
      ui_(std::make_unique<Ui::TestRunDialog>()),
      messages_(StandardMessages()),
      run_(view.GetDocument().table, view.GetDocument().notice, view.GetDocument().base) {
    ui_->setupUi(this);
    setFont(ListingFont());
    // Both dates default to today by the document's clock, not the system's.
    const QDate today = ToDate(view_.GetDocument().clock.Now());
    ui_->dateFirstDay->setDate(today);
    ui_->dateLastDay->setDate(today);
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, &TestRunDialog::Step);
    connect(ui_->buttonOk, &QPushButton::clicked, this, &TestRunDialog::StartRun);
    connect(ui_->buttonStop, &QPushButton::clicked, this, &TestRunDialog::StopRun);
    ResizeToDialogUnits(*this, 462, 298);
}

TestRunDialog::~TestRunDialog() = default;

void TestRunDialog::StartRun() {
    const CalendarTime first = ToCalendar(ui_->dateFirstDay->date());
    const CalendarTime last = ToCalendar(ui_->dateLastDay->date());
    switch (run_.Start(first, last)) {
        case TestRun::LastBeforeFirst:
            messages_.message(this, FromCp932(TestRun::LastBeforeFirstMessage()),
                              Severity::Warning);
            return;
        case TestRun::NeedsConfirmation:
            if (!messages_.askOkCancel(this, FromCp932(TestRun::LongRangeQuestion()),
                                       Question::Plain))
                return;
            // The second Start confirms the long range; any answer other than Started leaves the
            // run unstarted and the output as it was.
            if (run_.Start(first, last, true) != TestRun::Started) return;
            break;
        case TestRun::Started:
            break;
    }
    ui_->plainOutput->clear();
    Append(run_.Output());
    timer_.start();
}

void TestRunDialog::StopRun() {
    timer_.stop();
    Append(run_.Stop());
}

void TestRunDialog::Step() {
    // Read before Step, so RunFinished is emitted once, on the step at which the run ends.
    const bool wasRunning = run_.Running();
    Append(run_.Step());
    if (wasRunning && !run_.Running()) {
        timer_.stop();
        emit RunFinished();
    }
}

void TestRunDialog::reject() {
    // The timer is stopped first, so no Step runs on a cancelled run after the dialog closes.
    timer_.stop();
    run_.Cancel();
    QDialog::reject();
}

void TestRunDialog::Append(const std::string& cp932) {
    if (cp932.empty()) return;
    QString text = FromCp932(cp932);
    // Each CR LF pair becomes a single line break in the view.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A cursor of its own, so the view does not follow it sideways; only the vertical position
    // goes to the end, where the newest lines are.
    QPlainTextEdit* output = ui_->plainOutput;
    QTextCursor end(output->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    output->verticalScrollBar()->setValue(output->verticalScrollBar()->maximum());
}

}  // namespace zentrova::gui
