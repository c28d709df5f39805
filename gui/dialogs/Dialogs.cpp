#include "gui/dialogs/Dialogs.h"

#include "app/ZentrovaView.h"
#include "gui/dialogs/BaseSetDlg.h"
#include "gui/dialogs/ComSetDlg.h"
#include "gui/dialogs/NoMethodDlg.h"
#include "gui/dialogs/ScdDspDlg.h"
#include "gui/dialogs/ScdTestDlg.h"
#include "gui/dialogs/SelPlomexDlg.h"

namespace zentrova::gui {

int RunBaseSettings(QWidget* parent, CZentrovaView& view) {
    CZentrovaDoc& doc = view.GetDocument();
    BaseSetDlg dialog(view, parent);
    dialog.SetValues(doc.base);
    const int result = dialog.exec();
    if (result == kDialogConfirmed) {
        doc.base = dialog.Values();
        doc.SaveSettings(SaveBase);
        view.OnBaseSettingsChanged();
    }
    return result;
}

int RunComSettings(QWidget* parent, CZentrovaView& view) {
    CZentrovaDoc& doc = view.GetDocument();
    ComSetDlg dialog(view, parent);
    dialog.SetValues(doc.mail);
    const int result = dialog.exec();
    if (result == kDialogConfirmed) {
        doc.mail = dialog.Values();
        doc.SaveSettings(SaveMail);
        view.LogPasswordPlace();
    }
    return result;
}

int RunNoticeSettings(QWidget* parent, CZentrovaView& view) {
    CZentrovaDoc& doc = view.GetDocument();
    NoMethodDlg dialog(view, parent);
    dialog.SetValues(doc.notice);
    const int result = dialog.exec();
    if (result == kDialogConfirmed) {
        doc.notice = dialog.Values();
        doc.SaveSettings(SaveBase | SaveMail);
    }
    return result;
}

int RunScheduleDisplay(QWidget* parent, CZentrovaView& view) {
    ScdDspDlg dialog(view, parent);
    return dialog.exec();
}

int RunTestRun(QWidget* parent, CZentrovaView& view) {
    ScdTestDlg dialog(view, parent);
    return dialog.exec();
}

int RunSelectAndSend(QWidget* parent, CZentrovaView& view) {
    SelPlomexDlg dialog(view, parent);
    return dialog.exec();
}

}  // namespace zentrova::gui
