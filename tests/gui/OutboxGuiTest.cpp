// The outbox in the window, offscreen: the status pane that appears while mails wait or failed,
// and the dialog under ツール with retry now and drop, over an outbox a previous run left.
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "GuiFixture.h"
#include "app/Commands.h"
#include "gui/dialogs/OutboxDialog.h"
#include "outbox/Outbox.h"

namespace zentrova::testing {

class OutboxGuiTest : public QObject {
    Q_OBJECT
private slots:
    void paneAndDialogShowTheOutboxLeftByTheLastRun();
    void theButtonsActOnASelectedMailOnly();
};

namespace {

// What a run that ended during a retry's backoff and after a refusal leaves in the work folder.
void LeaveOutbox(const std::string& folder, const FakeClock& clock) {
    Outbox outbox(folder);
    const WallSeconds now = ToWallSeconds(clock.Now());
    for (const char* subject : {"waiting", "refused"}) {
        OutboxMail m;
        m.Label = std::string("04/02 08:00 ") + subject;
        m.To = "to@example.com";
        m.Subject = subject;
        const uint32_t id = outbox.Add(m, now);
        QVERIFY(outbox.MarkInFlight(id));
        const bool refused = std::string(subject) == "refused";
        outbox.Finish(id, refused ? SendOutcome::Refused : SendOutcome::TryAgain,
                      refused ? "RCPT TO <to@example.com>: 550 5.1.1 unknown" : "DATA: 451 later",
                      now, 12);
    }
}

QStringList Column(QTableWidget* table, int column) {
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row) out << table->item(row, column)->text();
    return out;
}

}  // namespace

void OutboxGuiTest::paneAndDialogShowTheOutboxLeftByTheLastRun() {
    GuiFixture f;
    LeaveOutbox(f.Work(), f.clock);
    f.profile.SetText(kSectionControl, "BatchDateTime", "2008/04/02 09:00");  // job done today
    f.Open();
    QLabel* pane = f.frame->Pane(StatusPane::Outbox);
    QCOMPARE(pane->text(), QStringLiteral("送信待ち 1  送信失敗 1"));
    QVERIFY(pane->isVisible());

    QStringList states, reasons, nextTries, afterDrop;
    QString paneAfterDrop;
    WhenShown<gui::OutboxDialog>([&](gui::OutboxDialog* dialog) {
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("tableOutbox"));
        states = Column(table, 1);
        nextTries = Column(table, 3);
        reasons = Column(table, 5);
        table->selectRow(1);
        ClickButton(dialog, QStringLiteral("削除(&D)"));
        afterDrop = Column(table, 4);
        paneAfterDrop = pane->text();
        table->selectRow(0);
        ClickButton(dialog, QStringLiteral("今すぐ再送(&R)"));
        ClickButton(dialog, QStringLiteral("閉じる"));
    });
    f.frame->OnCommand(CommandId::Outbox);

    QCOMPARE(states, (QStringList{"送信待ち", "送信失敗"}));
    QCOMPARE(nextTries, (QStringList{"04/02 09:01", "-"}));
    QCOMPARE(reasons[1], QStringLiteral("RCPT TO <to@example.com>: 550 5.1.1 unknown"));
    QCOMPARE(afterDrop, QStringList{"04/02 08:00 waiting"});
    QCOMPARE(paneAfterDrop, QStringLiteral("送信待ち 1"));
    QVERIFY(
        f.LogMessages().contains(QStringLiteral("送信待ちから削除しました 04/02 08:00 refused")));
    QVERIFY(f.LogMessages().contains(QStringLiteral("再送を指示しました 04/02 08:00 waiting")));

    // The retry goes out at the next tick, and the pane goes away with the last mail.
    f.okAnswers = {true};
    f.frame->OnCommand(CommandId::StartStop);
    QVERIFY(f.loop.Fire(TimerId::Tick));
    QVERIFY(f.view->Engine().MailInFlight());
    // The mail host is a real process: poll as the mail wait timer does until it has ended.
    QTRY_VERIFY([&] {
        f.loop.Fire(TimerId::MailWait);
        return !f.view->Engine().MailInFlight();
    }());
    QCOMPARE(pane->text(), QString());
    QVERIFY(!pane->isVisible());
}

// A button without a selected mail would do nothing: the first row is selected when the dialog
// opens and when the selected mail goes, and the buttons are off while none is selected.
void OutboxGuiTest::theButtonsActOnASelectedMailOnly() {
    GuiFixture f;
    LeaveOutbox(f.Work(), f.clock);
    f.profile.SetText(kSectionControl, "BatchDateTime", "2008/04/02 09:00");
    f.Open();
    struct Seen {
        const char* when;
        QList<int> selectedRows;
        bool retry, drop;
    };
    std::vector<Seen> seen;
    WhenShown<gui::OutboxDialog>([&](gui::OutboxDialog* dialog) {
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("tableOutbox"));
        auto* retry = dialog->findChild<QPushButton*>(QStringLiteral("buttonRetry"));
        auto* drop = dialog->findChild<QPushButton*>(QStringLiteral("buttonDrop"));
        const auto look = [&](const char* when) {
            QList<int> rows;
            for (const QModelIndex& index : table->selectionModel()->selectedRows())
                rows << index.row();
            seen.push_back({when, rows, retry->isEnabled(), drop->isEnabled()});
        };
        look("opened");
        table->clearSelection();
        look("nothing selected");
        table->selectRow(1);
        ClickButton(dialog, QStringLiteral("削除(&D)"));
        look("the selected mail dropped");
        ClickButton(dialog, QStringLiteral("削除(&D)"));
        look("the last mail dropped");
        ClickButton(dialog, QStringLiteral("閉じる"));
    });
    f.frame->OnCommand(CommandId::Outbox);

    const std::vector<Seen> expected{{"opened", {0}, true, true},
                                     {"nothing selected", {}, false, false},
                                     {"the selected mail dropped", {0}, true, true},
                                     {"the last mail dropped", {}, false, false}};
    QCOMPARE(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        QVERIFY2(seen[i].selectedRows == expected[i].selectedRows, expected[i].when);
        QVERIFY2(seen[i].retry == expected[i].retry, expected[i].when);
        QVERIFY2(seen[i].drop == expected[i].drop, expected[i].when);
    }
}

}  // namespace zentrova::testing

QTEST_MAIN(zentrova::testing::OutboxGuiTest)
#include "OutboxGuiTest.moc"
