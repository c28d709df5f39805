#pragma once

#include <QFrame>
#include <array>

#include "app/Commands.h"
#include "app/SetupChecklist.h"

class QLabel;
class QPushButton;

namespace zentrova::gui {

// The first-run checklist above the log pane: one line per set-up step, each marked done or not
// and carrying out its step's command when clicked or activated from the keyboard (Tab, then
// Enter or Space). It only shows the states it is given (zentrova::CurrentSetup) and is hidden
// once they are complete.
class SetupChecklist final : public QFrame {
    Q_OBJECT
public:
    explicit SetupChecklist(QWidget* parent = nullptr);

    void ShowState(const SetupState& state);
    QPushButton* Line(SetupStep step) const { return lines_[static_cast<std::size_t>(step)]; }

signals:
    // A line was activated: the window runs the command as from the menu.
    void CommandRequested(zentrova::CommandId command);

private:
    QLabel* title_ = nullptr;
    std::array<QPushButton*, kSetupSteps.size()> lines_{};
};

}  // namespace zentrova::gui
