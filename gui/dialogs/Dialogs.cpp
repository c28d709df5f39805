/*
 * Runs each dialog command of the main window on a stack-built dialog that lives only for the
 * call. For the settings dialogs, SetValues copies the document's section in and exec runs the
 * dialog modally. Only a result equal to kDialogConfirmed copies Values() back, saves that section
 * and, where needed, tells the controller; any other result leaves the document untouched.
 */
#include "gui/dialogs/Dialogs.h"

#include "app/Controller.h"
#include "gui/dialogs/BaseSettingsDialog.h"
#include "gui/dialogs/CommunicationSettingsDialog.h"
#include "gui/dialogs/NoticeSettingsDialog.h"
#include "gui/dialogs/ScheduleDisplayDialog.h"
#include "gui/dialogs/SelectAndSendDialog.h"
#include "gui/dialogs/TestRunDialog.h"

namespace zentrova::gui {

int RunBaseSettings(QWidget* parent, Controller& view) {
    Document& doc = view.GetDocument();
    BaseSettingsDialog dialog(view, parent);
    dialog.SetValues(doc.base);
    const int result = dialog.exec();
    if (result == kDialogConfirmed) {
        doc.base = dialog.Values();
        doc.SaveSettings(SettingsSelection::Base);
        view.OnBaseSettingsChanged();
    }
    return result;
}

int RunCommunicationSettings(QWidget* parent, Controller& view) {
    Document& doc = view.GetDocument();
    CommunicationSettingsDialog dialog(view, parent);
    doc.EnsurePassword();  // the dialog shows it, and its mail test sends it
    // Must follow EnsurePassword, since SetValues takes its copy of doc.mail here.
    dialog.SetValues(doc.mail);
    const int result = dialog.exec();
    if (result == kDialogConfirmed) {
        doc.mail = dialog.Values();
        doc.SaveSettings(SettingsSelection::Mail);
        view.LogPasswordPlace();
    }
    return result;
}

int RunNoticeSettings(QWidget* parent, Controller& view) {
    Document& doc = view.GetDocument();
    NoticeSettingsDialog dialog(view, parent);
    dialog.SetValues(doc.notice);
    const int result = dialog.exec();
    if (result == kDialogConfirmed) {
        doc.notice = dialog.Values();
        doc.SaveSettings(SettingsSelection::All);
    }
    return result;
}

// The remaining dialogs keep no settings to copy back; their result is passed through as exec
// returns it.
int RunScheduleDisplay(QWidget* parent, Controller& view) {
    ScheduleDisplayDialog dialog(view, parent);
    return dialog.exec();
}

int RunTestRun(QWidget* parent, Controller& view) {
    TestRunDialog dialog(view, parent);
    return dialog.exec();
}

int RunSelectAndSend(QWidget* parent, Controller& view) {
    SelectAndSendDialog dialog(view, parent);
    return dialog.exec();
}

}  // namespace zentrova::gui
