#pragma once

// The dialog commands of the main window. Each function carries out the whole command: it
// builds the dialog, fills it from the document, runs it modally and, for the settings
// dialogs, copies the values back and saves them when the dialog was confirmed. Each returns
// the dialog's result code (kDialogConfirmed for a confirmed settings dialog).

class QWidget;

namespace zentrova {
class Controller;
}  // namespace zentrova

namespace zentrova::gui {

// Command 32780: the basic settings; a confirmation saves with selection 1.
int RunBaseSettings(QWidget* parent, Controller& view);
// Command 32781: the communication settings and the mail test; a confirmation saves with 2.
int RunCommunicationSettings(QWidget* parent, Controller& view);
// Command 32783: the notice-method settings; a confirmation saves with 3.
int RunNoticeSettings(QWidget* parent, Controller& view);
// Command 32776: the schedule display.
int RunScheduleDisplay(QWidget* parent, Controller& view);
// Command 32786: the test run.
int RunTestRun(QWidget* parent, Controller& view);
// Command 57612: select-and-send through the desktop's mail program.
int RunSelectAndSend(QWidget* parent, Controller& view);

}  // namespace zentrova::gui
