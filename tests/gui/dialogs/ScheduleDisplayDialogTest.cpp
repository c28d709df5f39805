/*
 * Checks the dialog that lists the schedule table. Its plain-text listing orders entries by start
 * and numbers them from 0001. Its header and legend show even for an empty table, and its font
 * keeps double-byte characters exactly two columns wide. Two tests point the document at a changed
 * CSV and call OnReloadSchedule: once while the dialog runs modally, and once after it has been
 * accepted, to show that only an open dialog is rebuilt.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "DialogTestSupport.h"
#include "gui/dialogs/Dialogs.h"
#include "gui/dialogs/ScheduleDisplayDialog.h"

using namespace zentrova;
using namespace zentrova::gui;
using namespace zentrova::testing;

namespace {

// Returns an empty list for empty text, because splitting an empty string would yield one empty
// line and the empty-table test would then count a line.
QStringList ListingLines(QWidget* dialog) {
    const QString text = Control<QPlainTextEdit>(dialog, "plainListing")->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// Takes the seventh space-separated field, the subject. In "0001 2008/04/10 13:30-14:00 ①－－－－－ 00
// 000 Earlier", fields 0 to 5 run from "0001" to "000", which leaves "Earlier". A subject
// containing a space would be cut at it.
QStringList Subjects(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines) out << line.section(u' ', 6, 6);
    return out;
}

}  // namespace

class ScheduleDisplayDialogTest : public QObject {
    Q_OBJECT
private slots:
    void listsTheTableInStartOrder();
    void emptyTableStillShowsHeaderAndLegend();
    void reloadRebuildsTheOpenListing();
    void closedDialogIsNoLongerRebuilt();
};

void ScheduleDisplayDialogTest::listsTheTableInStartOrder() {
    DialogHarness h;
    // The later start goes in first, so the order and numbering of the listing can only come from
    // sorting by start. The empty end of "Later" shows as xx:xx.
    h.LoadTable({DialogHarness::Row("2008/04/11", "09:00", "", "Later"),
                 DialogHarness::Row("2008/04/10", "13:30", "14:00", "Earlier")});
    ScheduleDisplayDialog dialog(*h.view);

    const QStringList lines = ListingLines(&dialog);

    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(
        QStringLiteral("0001 2008/04/10 13:30-14:00 ①－－－－－ 00 000 Earlier")));
    QVERIFY(lines[1].startsWith(
        QStringLiteral("0002 2008/04/11 09:00-xx:xx ①－－－－－ 00 000 Later")));
    auto* listing = Control<QPlainTextEdit>(&dialog, "plainListing");
    QVERIFY(listing->isReadOnly());
    QCOMPARE(listing->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // The columns line up under the header only when a double-byte character is exactly two
    // single-byte ones wide.
    const QFontMetricsF metrics(listing->font());
    // The width of '0' is one single-byte column, and each wide character must take exactly two of
    // them.
    const qreal column = metrics.horizontalAdvance(u'0');
    for (QChar wide : QStringLiteral("予①－１"))
        QCOMPARE(metrics.horizontalAdvance(wide), 2 * column);
    QCOMPARE(metrics.horizontalAdvance(u'x'), column);
}

void ScheduleDisplayDialogTest::emptyTableStillShowsHeaderAndLegend() {
    DialogHarness h;
    ScheduleDisplayDialog dialog(*h.view);

    QVERIFY(ListingLines(&dialog).isEmpty());
    QVERIFY(
        Control<QLabel>(&dialog, "labelHeader")->text().startsWith(QStringLiteral("No.  予定")));
    QVERIFY(Control<QLabel>(&dialog, "labelLegend")
                ->text()
                .startsWith(QStringLiteral("通知方法　①：予定日時")));
}

// The external notice re-reads the schedule file while the display is open: the listing shows
// the new table at once.
void ScheduleDisplayDialogTest::reloadRebuildsTheOpenListing() {
    DialogHarness h;
    h.LoadTable({DialogHarness::Row("2008/04/10", "09:00", "10:00", "Old")});
    h.doc->base.ScheduleFile =
        h.WriteCsv("changed.csv", {DialogHarness::Row("2008/04/12", "08:00", "09:00", "NewA"),
                                   DialogHarness::Row("2008/04/10", "08:00", "09:00", "NewB")});
    QStringList before, after;
    // The callback reads the dialog while RunScheduleDisplay holds it modal, then clicks OK so
    // that the call returns.
    WhenModal([&](QDialog* dialog) {
        before = Subjects(ListingLines(dialog));
        h.view->OnReloadSchedule();
        after = Subjects(ListingLines(dialog));
        Control<QPushButton>(dialog, "buttonOk")->click();
    });

    RunScheduleDisplay(nullptr, *h.view);

    QCOMPARE(before, QStringList{QStringLiteral("Old")});
    // NewB starts on 04/10 and NewA on 04/12, so the rebuilt listing reverses the order the CSV
    // gave them.
    QCOMPARE(after, (QStringList{QStringLiteral("NewB"), QStringLiteral("NewA")}));
    h.view->OnReloadSchedule();  // the closed dialog is gone; nothing may call into it
}

void ScheduleDisplayDialogTest::closedDialogIsNoLongerRebuilt() {
    DialogHarness h;
    h.LoadTable({DialogHarness::Row("2008/04/10", "09:00", "10:00", "Old")});
    h.doc->base.ScheduleFile =
        h.WriteCsv("changed.csv", {DialogHarness::Row("2008/04/12", "08:00", "09:00", "New")});
    ScheduleDisplayDialog dialog(*h.view);
    dialog.show();
    // Accepting closes the dialog, but the object lives on, so its listing can still be read after
    // the reload.
    dialog.accept();

    h.view->OnReloadSchedule();

    QCOMPARE(Subjects(ListingLines(&dialog)), QStringList{QStringLiteral("Old")});
}

ZENTROVA_DIALOG_TEST_MAIN(ScheduleDisplayDialogTest)
#include "ScheduleDisplayDialogTest.moc"
