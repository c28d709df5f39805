#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "DialogTestSupport.h"
#include "gui/dialogs/SelPlomexDlg.h"

using namespace zentrova;
using namespace zentrova::testing;

namespace {

// A dialog over three entries whose start order differs from their table order, with the
// links it opens recorded.
struct SendDialog {
    SendDialog() {
        h.LoadTable({DialogHarness::Row("2008/04/12", "09:00", "10:00", "Third"),
                     DialogHarness::Row("2008/04/10", "09:00", "10:30", "First"),
                     DialogHarness::Row("2008/04/11", "09:00", "10:00", "Second")});
        h.doc->notice.ToAddress = "team@example.jp";
        h.doc->notice.SubjectHed.clear();
        dialog = std::make_unique<SelPlomexDlg>(*h.view);
        dialog->SetLinkOpener([this](const std::string& link) { opened.push_back(link); });
        dialog->show();
    }
    QListWidget* List() { return Control<QListWidget>(dialog.get(), 1039); }
    QLineEdit* Number() { return Control<QLineEdit>(dialog.get(), 1040); }
    void Ok() { Control<QPushButton>(dialog.get(), 1)->click(); }

    DialogHarness h;
    std::vector<std::string> opened;
    std::unique_ptr<SelPlomexDlg> dialog;
};

bool OpensEntry(const std::string& link, const char* subject) {
    return link.rfind("mailto:team@example.jp?subject=04%2F", 0) == 0 &&
           link.find(subject) != std::string::npos;
}

}  // namespace

class SelPlomexDlgTest : public QObject {
    Q_OBJECT
private slots:
    void listsInStartOrder();
    void okOpensTheSelectedEntryAndStaysOpen();
    void typedNumber_data();
    void typedNumber();
    void okDoesNothingWithoutAChoice();
    void okDoesNothingWhenTheTableChanged();
};

void SelPlomexDlgTest::listsInStartOrder() {
    SendDialog s;
    QCOMPARE(s.List()->count(), 3);
    QCOMPARE(s.List()->item(0)->text(), QStringLiteral("0001 2008/04/10 09:00-10:30 First"));
    QCOMPARE(s.List()->item(2)->text(), QStringLiteral("0003 2008/04/12 09:00-10:00 Third"));
    QCOMPARE(s.Number()->text(), QStringLiteral("0"));
}

// Selecting line 2 shows number 2; OK twice opens that entry's message twice and the dialog
// stays open for the next one.
void SelPlomexDlgTest::okOpensTheSelectedEntryAndStaysOpen() {
    SendDialog s;
    s.List()->setCurrentRow(1);
    QCOMPARE(s.Number()->text(), QStringLiteral("2"));

    s.Ok();
    s.Ok();

    QCOMPARE(s.opened.size(), std::size_t{2});
    QVERIFY(OpensEntry(s.opened[0], "Second"));
    QCOMPARE(s.opened[1], s.opened[0]);
    QVERIFY(s.dialog->isVisible());
}

void SelPlomexDlgTest::typedNumber_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("subject");  // empty: nothing opens
    QTest::addColumn<int>("selectedRow");
    QTest::newRow("first") << "1"
                           << "First" << 0;
    QTest::newRow("last listed") << "3"
                                 << "Third" << 2;
    QTest::newRow("beyond the list") << "4"
                                     << "" << -1;
    QTest::newRow("zero") << "0"
                          << "" << -1;
    // Typed with the input method on.
    QTest::newRow("full-width") << QStringLiteral("\uff13") << "Third" << 2;
    QTest::newRow("full-width with a leading zero")
        << QStringLiteral("\uff10\uff12") << "Second" << 1;
}

// A number typed into the field is the choice when it names a listed line; the list follows.
void SelPlomexDlgTest::typedNumber() {
    QFETCH(QString, typed);
    QFETCH(QString, subject);
    QFETCH(int, selectedRow);
    SendDialog s;
    s.List()->setCurrentRow(1);
    s.Number()->clear();

    if (typed.toLatin1() == typed.toUtf8()) {
        QTest::keyClicks(s.Number(), typed);
    } else {
        // What the input method hands over once the user confirms the conversion.
        QInputMethodEvent commit;
        commit.setCommitString(typed);
        QApplication::sendEvent(s.Number(), &commit);
    }
    QCOMPARE(s.Number()->text(), typed);
    s.Ok();

    const QList<QListWidgetItem*> selected = s.List()->selectedItems();
    QCOMPARE(selected.isEmpty() ? -1 : s.List()->row(selected.first()), selectedRow);
    if (subject.isEmpty()) {
        QVERIFY(s.opened.empty());
    } else {
        QCOMPARE(s.opened.size(), std::size_t{1});
        QVERIFY(OpensEntry(s.opened[0], subject.toUtf8().constData()));
    }
}

void SelPlomexDlgTest::okDoesNothingWithoutAChoice() {
    SendDialog s;
    s.Ok();
    QVERIFY(s.opened.empty());
}

// The list was taken when the dialog opened; once the table holds another number of entries
// no line can be trusted to name the same entry.
void SelPlomexDlgTest::okDoesNothingWhenTheTableChanged() {
    SendDialog s;
    s.List()->setCurrentRow(0);
    s.h.LoadTable({DialogHarness::Row("2008/04/10", "09:00", "10:30", "Only")});

    s.Ok();

    QVERIFY(s.opened.empty());
}

ZENTROVA_DIALOG_TEST_MAIN(SelPlomexDlgTest)
#include "SelPlomexDlgTest.moc"
