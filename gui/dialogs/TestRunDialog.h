#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>
#include <string>

#include "display/TestRun.h"
#include "gui/dialogs/DialogSupport.h"

namespace Ui {
class TestRunDialog;
}

namespace zentrova {
class Controller;
}  // namespace zentrova

namespace zentrova::gui {

// The test run (template 133): shows, without sending anything, which notifications, daily jobs
// and digests the loaded schedule would produce over a range of days. One timer step simulates
// one hour; the real engine goes on working meanwhile.
class TestRunDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kStepMs = 200;

    explicit TestRunDialog(Controller& view, QWidget* parent = nullptr);
    ~TestRunDialog() override;

    void SetMessages(DialogMessages messages) { messages_ = std::move(messages); }
    // The pacing of the steps (tests run them back to back or call Step() themselves).
    void SetStepInterval(int ms) { timer_.setInterval(ms); }

    // The OK button: starts a run over the two dates (asks first for a long range).
    void StartRun();
    // The STOP button: ends the run with the forced-end line.
    void StopRun();
    // One timer step: one simulated hour.
    void Step();
    bool Running() const { return run_.Running(); }
    const TestRun& Run() const { return run_; }

    void reject() override;

signals:
    // The run reached the end of its last day.
    void RunFinished();

private:
    void Append(const std::string& cp932);

    Controller& view_;
    std::unique_ptr<Ui::TestRunDialog> ui_;
    DialogMessages messages_;
    TestRun run_;
    QTimer timer_;
};

}  // namespace zentrova::gui
