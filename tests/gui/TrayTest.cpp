// The tray icon's state, menu and hide-to-tray, offscreen: Qt keeps the icon's state and menu
// even where no tray shows them.
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <functional>

#include "GuiFixture.h"
#include "app/Commands.h"
#include "gui/TrayIcon.h"
#include "outbox/Outbox.h"
#include "outbox/RetryRule.h"

namespace zentrova::testing {

class TrayTest : public QObject {
    Q_OBJECT
private slots:
    void stateFollowsTheController();
    void menuCarriesTheWindowsCommands();
    void closingHidesIntoTheTrayAndExitEnds();
    void clickShowsOrHidesTheWindow();
};

void TrayTest::stateFollowsTheController() {
    GuiFixture f;
    f.Open();
    gui::TrayIcon tray(*f.frame, *f.view);
    f.frame->SetTray(&tray);
    struct Step {
        const char* what;
        std::function<void()> act;
        gui::TrayState state;
        const char* tip;
    } steps[] = {
        {"at start", [] {}, {false, gui::TrayMark::None}, "スケジュール停止中"},
        {"started",
         [&] { f.view->Engine().StartNotification(); },
         {true, gui::TrayMark::None},
         "スケジュール動作中"},
        {"a mail in flight",
         [&] {
             f.doc->mailBusyCount = 1;
             f.view->RequestStatusRefresh(StatusPane::Mail);
         },
         {true, gui::TrayMark::Sending},
         "スケジュール動作中 - メール送信中"},
        {"a mail failed",
         [&] {
             Outbox& outbox = f.view->Engine().GetOutbox();
             OutboxMail m;
             m.Label = "04/02 08:00 x";
             m.To = "to@example.com";
             const WallSeconds now = ToWallSeconds(f.clock.Now());
             const uint32_t id = outbox.Add(m, now);
             QVERIFY(outbox.MarkInFlight(id));
             outbox.Finish(id, SendOutcome::Refused, "550", now, 12);
             f.view->RequestStatusRefresh(StatusPane::Outbox);
         },
         {true, gui::TrayMark::Failures},
         "スケジュール動作中 - 送信に失敗したメールがあります"},
        // Stopped with failed mails, as after a restart: the grey picture with the red dot,
        // never the running one.
        {"stopped with the failure",
         [&] {
             f.okAnswers.push_back(true);
             f.view->Engine().OnStartStop();
         },
         {false, gui::TrayMark::Failures},
         "スケジュール停止中 - 送信に失敗したメールがあります"},
    };
    std::vector<QImage> pictures;
    for (const Step& step : steps) {
        step.act();
        QVERIFY2(tray.State() == step.state, step.what);
        QVERIFY2(tray.Icon()->toolTip().endsWith(QString::fromUtf8(step.tip)),
                 qPrintable(QString(step.what) + ": " + tray.Icon()->toolTip()));
        QVERIFY2(!tray.Icon()->icon().isNull(), step.what);
        pictures.push_back(tray.Icon()->icon().pixmap(QSize(32, 32)).toImage());
    }
    // Each state has its own picture: the colour tells running from stopped whatever the dot.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
            QVERIFY2(pictures[i] != pictures[j],
                     qPrintable(QStringLiteral("%1 = %2").arg(i).arg(j)));
}

void TrayTest::menuCarriesTheWindowsCommands() {
    GuiFixture f;
    f.Open();
    gui::TrayIcon tray(*f.frame, *f.view);
    QStringList texts;
    for (QAction* a : tray.Menu()->actions()) texts << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(texts, (QStringList{"ウィンドウを表示(&O)", "-", "予定送信の開始／停止(&S)", "-",
                                 "今日の予定を通知(&D)", "明日の予定を通知(&T)",
                                 "明後日の予定を通知(&U)", "今週の予定を通知(&W)",
                                 "次週の予定を通知(&N)", "-", "アプリケーションの終了(&X)"}));
    // The items are the window's own commands: start/stop from the tray asks as the menu does.
    tray.Menu()->actions().at(2)->trigger();
    QCOMPARE(f.messages.size(), std::size_t{1});
    QCOMPARE(f.messages[0].text, QStringLiteral("スケジュール通知を開始しますか？"));
    f.frame->hide();
    tray.Menu()->actions().at(0)->trigger();
    QVERIFY(f.frame->isVisible());
}

void TrayTest::closingHidesIntoTheTrayAndExitEnds() {
    struct Case {
        bool trayShown;
        bool trayAvailable;  // the desktop's tray is still there
        bool hiddenNotClosed;
    } cases[] = {
        {true, true, true},
        {false, true, false},
        // The tray went away after the icon was shown: hiding would leave a running program
        // with no window and no icon, so the close ends it.
        {true, false, false},
    };
    for (const Case& c : cases) {
        GuiFixture f;
        f.Open();
        gui::TrayIcon tray(*f.frame, *f.view);
        tray.SetTrayAvailability([&c] { return c.trayAvailable; });
        if (c.trayShown) tray.Show();
        f.frame->SetTray(&tray);
        // Either way the window goes; only without the tray is the close accepted (the end).
        QCOMPARE(f.frame->close(), !c.hiddenNotClosed);
        QVERIFY(!f.frame->isVisible());
    }
    // The application's quit (SIGTERM) closes the window even with the tray: Qt asks every window
    // first and would give up the quit if one refused.
    {
        GuiFixture f;
        f.Open();
        gui::TrayIcon tray(*f.frame, *f.view);
        tray.SetTrayAvailability([] { return true; });
        tray.Show();
        f.frame->SetTray(&tray);
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        QVERIFY(!f.frame->isVisible());
        QVERIFY(f.frame->close());
        f.frame->SetTray(nullptr);
    }
    // The exit command ends even with the tray.
    GuiFixture f;
    f.Open();
    gui::TrayIcon tray(*f.frame, *f.view);
    tray.SetTrayAvailability([] { return true; });
    tray.Show();
    f.frame->SetTray(&tray);
    f.frame->Action(CommandId::AppExit)->trigger();
    QVERIFY(!f.frame->isVisible());
    QCloseEvent again;
    QApplication::sendEvent(f.frame.get(), &again);
    QVERIFY(again.isAccepted());
    f.frame->SetTray(nullptr);
}

void TrayTest::clickShowsOrHidesTheWindow() {
    GuiFixture f;
    f.Open();
    gui::TrayIcon tray(*f.frame, *f.view);
    struct Step {
        std::function<void(QWidget&)> put;
        bool visibleAfter;
    } steps[] = {
        {[](QWidget& w) { w.show(); }, false},
        {[](QWidget& w) { w.hide(); }, true},
        {[](QWidget& w) { w.showMinimized(); }, true},
    };
    for (const Step& step : steps) {
        step.put(*f.frame);
        emit tray.Icon()->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(f.frame->isVisible() && !f.frame->isMinimized(), step.visibleAfter);
    }
}

}  // namespace zentrova::testing

using zentrova::testing::TrayTest;
QTEST_MAIN(TrayTest)
#include "TrayTest.moc"
