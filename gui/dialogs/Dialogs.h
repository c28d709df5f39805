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

// CommandId::BaseSettings: the basic settings; a confirmation saves SettingsSelection::Base.
int RunBaseSettings(QWidget* parent, Controller& view);
// CommandId::ComSettings: the communication settings and the mail test; a confirmation saves
// SettingsSelection::Mail.
int RunCommunicationSettings(QWidget* parent, Controller& view);
// CommandId::NoticeSettings: the notice-method settings; a confirmation saves
// SettingsSelection::All.
int RunNoticeSettings(QWidget* parent, Controller& view);
// CommandId::ScheduleDisplay: the schedule display.
int RunScheduleDisplay(QWidget* parent, Controller& view);
// CommandId::TestRun: the test run.
int RunTestRun(QWidget* parent, Controller& view);
// CommandId::FileSendMail: select-and-send through the desktop's mail program.
int RunSelectAndSend(QWidget* parent, Controller& view);

}  // namespace zentrova::gui
