#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <functional>

#include "DialogTestSupport.h"
#include "gui/dialogs/SelectAndSendDialog.h"

using namespace zentrova;
using namespace zentrova::gui;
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
        dialog = std::make_unique<SelectAndSendDialog>(*h.view);
        dialog->SetLinkOpener([this](const std::string& link) { opened.push_back(link); });
        dialog->SetMessages(boxes.Install());
        dialog->show();
    }
    QListWidget* List() { return Control<QListWidget>(dialog.get(), "listSchedules"); }
    QLineEdit* Number() { return Control<QLineEdit>(dialog.get(), "editNumber"); }
    void Ok() { Control<QPushButton>(dialog.get(), "buttonOk")->click(); }
    // The row that OK would send by the dialog's number, -1 for none.
    int RowOfNumber() {
        const int number = dialog->ScheduleNumber();
        return number >= 1 && number <= List()->count() ? number - 1 : -1;
    }

    DialogHarness h;
    std::vector<std::string> opened;
    RecordedMessages boxes;
    std::unique_ptr<SelectAndSendDialog> dialog;
};

bool OpensEntry(const std::string& link, const char* subject) {
    return link.rfind("mailto:team@example.jp?subject=04%2F", 0) == 0 &&
           link.find(subject) != std::string::npos;
}

}  // namespace

class SelectAndSendDialogTest : public QObject {
    Q_OBJECT
private slots:
    void listsInStartOrder();
    void okOpensTheSelectedEntryAndStaysOpen();
    void typedNumber_data();
    void typedNumber();
    void theHighlightIsTheChoice();
    void okWithoutAChoiceSaysSo();
    void okDoesNothingWhenTheTableChanged();
};

void SelectAndSendDialogTest::listsInStartOrder() {
    SendDialog s;
    QCOMPARE(s.List()->count(), 3);
    QCOMPARE(s.List()->item(0)->text(), QStringLiteral("0001 2008/04/10 09:00-10:30 First"));
    QCOMPARE(s.List()->item(2)->text(), QStringLiteral("0003 2008/04/12 09:00-10:00 Third"));
    QCOMPARE(s.Number()->text(), QStringLiteral("0"));
}

// Selecting line 2 shows number 2; OK twice opens that entry's message twice and the dialog
// stays open for the next one.
void SelectAndSendDialogTest::okOpensTheSelectedEntryAndStaysOpen() {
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

void SelectAndSendDialogTest::typedNumber_data() {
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
void SelectAndSendDialogTest::typedNumber() {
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

// Whatever way the choice changes, the line drawn as current is the chosen one and the number
// says the same, so OK sends what the list shows; with no choice no line is drawn as current.
void SelectAndSendDialogTest::theHighlightIsTheChoice() {
    SendDialog s;
    struct Step {
        const char* what;
        std::function<void()> act;
        int chosenRow;  // -1: none
    } steps[] = {
        {"the list gets the focus",
         [&s] {
             QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
             QApplication::sendEvent(s.List(), &focus);
         },
         0},
        {"a number beyond the list is typed",
         [&s] {
             s.Number()->clear();
             QTest::keyClicks(s.Number(), QStringLiteral("9"));
         },
         -1},
        {"a listed number is typed",
         [&s] {
             s.Number()->clear();
             QTest::keyClicks(s.Number(), QStringLiteral("3"));
         },
         2},
        {"the chosen line is taken out of the selection",
         [&s] { s.List()->item(2)->setSelected(false); }, -1},
        {"the current line moves alone (Ctrl and an arrow key)",
         [&s] {
             s.List()->selectionModel()->setCurrentIndex(s.List()->model()->index(1, 0),
                                                         QItemSelectionModel::NoUpdate);
         },
         1},
    };
    for (const Step& step : steps) {
        step.act();
        const QList<QListWidgetItem*> selected = s.List()->selectedItems();
        QVERIFY2((selected.isEmpty() ? -1 : s.List()->row(selected.first())) == step.chosenRow,
                 step.what);
        QVERIFY2(s.List()->currentRow() == step.chosenRow, step.what);
        QVERIFY2(s.RowOfNumber() == step.chosenRow, step.what);
    }
}

void SelectAndSendDialogTest::okWithoutAChoiceSaysSo() {
    SendDialog s;
    s.Ok();
    QVERIFY(s.opened.empty());
    QCOMPARE(s.boxes.messages.size(), std::size_t{1});
    QCOMPARE(s.boxes.messages[0], QStringLiteral("送信する予定を選択してください。"));
}

// The list was taken when the dialog opened; once the table holds another number of entries
// no line can be trusted to name the same entry.
void SelectAndSendDialogTest::okDoesNothingWhenTheTableChanged() {
    SendDialog s;
    s.List()->setCurrentRow(0);
    s.h.LoadTable({DialogHarness::Row("2008/04/10", "09:00", "10:30", "Only")});

    s.Ok();

    QVERIFY(s.opened.empty());
    QCOMPARE(s.boxes.messages.size(), std::size_t{1});
    QVERIFY(s.boxes.messages[0].startsWith(QStringLiteral("予定データが変更されました。")));
}

ZENTROVA_DIALOG_TEST_MAIN(SelectAndSendDialogTest)
#include "SelectAndSendDialogTest.moc"
