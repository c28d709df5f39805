// Shows one dialog filled with sample data and saves a picture of it, for the screenshots in
// docs/screenshots (scripts/screenshot-dialogs.sh runs it under Xvfb). Not part of the program.
//
//   dialog_gallery NAME OUTPUT.png      NAME: BaseSettingsDialog CommunicationSettingsDialog
//   NoticeSettingsDialog ScheduleDisplayDialog
//                                             TestRunDialog SelectAndSendDialog
#include <QApplication>
#include <QDateEdit>
#include <QListWidget>
#include <QPixmap>
#include <cstdio>
#include <functional>
#include <map>

#include "DialogTestSupport.h"
#include "gui/dialogs/BaseSettingsDialog.h"
#include "gui/dialogs/CommunicationSettingsDialog.h"
#include "gui/dialogs/NoticeSettingsDialog.h"
#include "gui/dialogs/ScheduleDisplayDialog.h"
#include "gui/dialogs/SelectAndSendDialog.h"
#include "gui/dialogs/TestRunDialog.h"

using namespace zentrova;
using namespace zentrova::gui;
using namespace zentrova::testing;

namespace {

// Fills the harness document with sample data for every dialog: four schedule rows over three
// days, mail settings with authentication on, notice addresses with two notice switches on, and
// base paths. Japanese text goes through Sj, so it is held as CP932 like the rest of the document.
// Each method string becomes a bit set through Row, one bit per '1' at an even position:
// "1,0,1,0,0" sets bits 1 and 4, so methods is 5.
void FillSample(DialogHarness& h) {
    using R = DialogHarness;
    h.LoadTable({R::Row("2008/04/10", "09:00", "10:30", "定例会議", "1,0,1,0,0"),
                 R::Row("2008/04/10", "13:00", "", "打ち合わせ（東京支店）", "0,1,0,0,0"),
                 R::Row("2008/04/11", "10:00", "11:00", "Project review", "1,1,1,0,0"),
                 R::Row("2008/04/14", "15:30", "17:00", "月次報告書の提出", "0,0,1,0,0")});
    // Set after LoadTable, because the load replaces the whole table and would drop a state set
    // earlier.
    h.doc->table.Entries[0].SentState = DayBefore;
    h.doc->mail.Name = Sj("予定通知");
    h.doc->mail.FromAddress = "schedule@example.jp";
    h.doc->mail.SmtpServer = "smtp.example.jp";
    h.doc->mail.SmtpServerPort = 587;
    h.doc->mail.Attestation = 1;
    h.doc->mail.SmtpUser = "schedule";
    h.doc->mail.SmtpPass = "secret";
    h.doc->notice.ToAddress = "team@example.jp";
    h.doc->notice.SendJustTime = 1;
    h.doc->notice.SendNextWeekSchedule = 1;
    h.doc->notice.AddMailToAddress = "manager@example.jp";
    h.doc->base.ScheduleFile = Sj("/home/user/予定/ScdSend.CSV");
    h.doc->base.TempDir = "/home/user/.local/share/Brindleco/Zentrova";
}

// Builds the dialog for a name given on the command line. The three settings dialogs get their
// document section through SetValues. ScheduleDisplayDialog needs only the controller. An unknown
// name gives nullptr, which main reports with exit code 2.
std::unique_ptr<QDialog> Make(const QString& name, DialogHarness& h) {
    Controller& view = *h.view;
    if (name == u"BaseSettingsDialog") {
        auto d = std::make_unique<BaseSettingsDialog>(view);
        d->SetValues(h.doc->base);
        return d;
    }
    if (name == u"CommunicationSettingsDialog") {
        auto d = std::make_unique<CommunicationSettingsDialog>(view);
        d->SetValues(h.doc->mail);
        return d;
    }
    if (name == u"NoticeSettingsDialog") {
        auto d = std::make_unique<NoticeSettingsDialog>(view);
        d->SetValues(h.doc->notice);
        return d;
    }
    if (name == u"ScheduleDisplayDialog") return std::make_unique<ScheduleDisplayDialog>(view);
    if (name == u"TestRunDialog") {
        auto d = std::make_unique<TestRunDialog>(view);
        d->findChild<QDateEdit*>(QStringLiteral("dateFirstDay"))->setDate(QDate(2008, 4, 9));
        d->findChild<QDateEdit*>(QStringLiteral("dateLastDay"))->setDate(QDate(2008, 4, 11));
        // One step is one day (24 * 3600 * 1000 = 86,400,000 ms). StartRun and then calling Step
        // directly until Running is false leaves a finished run over 9 to 11 April on screen,
        // without waiting on a timer.
        d->SetStepInterval(24 * 3600 * 1000);
        d->StartRun();
        while (d->Running()) d->Step();
        return d;
    }
    if (name == u"SelectAndSendDialog") {
        auto d = std::make_unique<SelectAndSendDialog>(view);
        // Selects the second schedule so the picture shows a selection.
        d->findChild<QListWidget*>(QStringLiteral("listSchedules"))->setCurrentRow(1);
        return d;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: dialog_gallery NAME OUTPUT.png\n");
        return 2;
    }
    // The harness is made before the dialog, so it is destroyed after it and its controller
    // outlives the dialog that refers to it.
    DialogHarness h;
    FillSample(h);
    // Exit codes: 2 for wrong arguments or an unknown name, 1 when the picture cannot be saved,
    // and 0 on success.
    std::unique_ptr<QDialog> dialog = Make(QString::fromLocal8Bit(argv[1]), h);
    if (!dialog) {
        std::fprintf(stderr, "dialog_gallery: no dialog named %s\n", argv[1]);
        return 2;
    }
    dialog->show();
    // Lets the queued show, layout and paint events run, so that grab captures a laid-out dialog.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    return dialog->grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
