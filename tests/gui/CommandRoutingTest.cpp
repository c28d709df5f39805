// Every command of the command table, clicked in the main window, reaches its own handler: what
// it shows or does first tells which handler ran. Every chooser, question and dialog is
// cancelled, so only the routing shows.
#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <set>

#include "GuiFixture.h"
#include "app/Commands.h"
#include "gui/CommandTable.h"

using namespace zentrova;
using namespace zentrova::gui;
using namespace zentrova::testing;

namespace {

struct RouteCase {
    CommandId id;
    // What the command showed or did first: "open:<title>" / "save:<title>" (file chooser),
    // "dialog:<class>" (a modal dialog), "ask:<question>", "url:<file name>" (handed to the
    // desktop), "hidden:<bar>", "closed" (the window), or "" for nothing.
    const char* effect;
    const char* shows = "";  // a text the dialog shows (the digest's title)
};

constexpr const char* kDigestDialog = "dialog:zentrova::gui::DigestConfirmDialog";

// The clock stands at Wednesday 2008/04/02.
const RouteCase kRoutes[] = {
    {CommandId::ScheduleNew, "open:新規ファイルを開く"},
    {CommandId::ScheduleUpdate, "open:更新ファイルを開く"},
    {CommandId::ScheduleAdd, "open:追加ファイルを開く"},
    {CommandId::FileSave, "save:名前を付けて保存"},  // no file read yet: it asks for a name
    {CommandId::FileSaveAs, "save:名前を付けて保存"},
    {CommandId::FileSendMail, "dialog:zentrova::gui::SelectAndSendDialog"},
    {CommandId::AppExit, "closed"},
    {CommandId::EditUndo, ""},  // the edit commands have no handler
    {CommandId::EditCut, ""},
    {CommandId::EditCopy, ""},
    {CommandId::EditPaste, ""},
    {CommandId::EditPasteSpecial, ""},
    {CommandId::ViewToolBar, "hidden:tool bar"},
    {CommandId::ViewStatusBar, "hidden:status bar"},
    {CommandId::ScheduleDisplay, "dialog:zentrova::gui::ScheduleDisplayDialog"},
    {CommandId::TestRun, "dialog:zentrova::gui::TestRunDialog"},
    {CommandId::DigestThisWeek, kDigestDialog, "今週の予定(2008/03/30-2008/04/05)"},
    {CommandId::DigestNextWeek, kDigestDialog, "次週の予定(2008/04/06-2008/04/12)"},
    {CommandId::DigestToday, kDigestDialog, "今日の予定(2008/04/02)"},
    {CommandId::DigestTomorrow, kDigestDialog, "明日の予定(2008/04/03)"},
    {CommandId::DigestDayAfter, kDigestDialog, "明後日の予定(2008/04/04)"},
    {CommandId::BaseSettings, "dialog:zentrova::gui::BaseSettingsDialog"},
    {CommandId::ComSettings, "dialog:zentrova::gui::CommunicationSettingsDialog"},
    {CommandId::NoticeSettings, "dialog:zentrova::gui::NoticeSettingsDialog"},
    {CommandId::StartStop, "ask:スケジュール通知を開始しますか？"},
    {CommandId::Outbox, "dialog:zentrova::gui::OutboxDialog"},
    {CommandId::Sources, "dialog:zentrova::gui::SourcesDialog"},
    {CommandId::LogOpenToday, "url:zentrova-20080402.log"},
    {CommandId::LogOpenFolder, "url:work"},
    {CommandId::HelpIndex, "url:index.html"},  // the checkout's guide, above build/bin
    {CommandId::AppAbout, "dialog:zentrova::gui::AboutDialog"},
};

// Ctrl+N is taken by a command without a row: the key does nothing.
const std::pair<const char*, const char*> kAcceleratorRoutes[] = {
    {"Ctrl+N", ""},
    {"Shift+F1", "url:index.html"},
};

// The main window with the desktop's URL handler and every modal dialog watched while an action
// runs: a dialog is noted (its class and its labels' texts) and cancelled.
class RoutedWindow {
public:
    RoutedWindow() {
        f.profile.SetText(kSectionNotice, "AddMailToAddress", "week@example.com");
        f.profile.SetText(kSectionNotice, "DaySendMailToAddress", "day@example.com");
        f.Open();
        f.frame->SetMailClientAvailable(true);
        // A line today, so that today's log file is there to open.
        f.view->KeepLogInWorkFolder();
        f.view->AddLog("x");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls_, "open");
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            if (dialog_.isEmpty()) dialog_ = QString::fromUtf8(dialog->metaObject()->className());
            for (QLabel* label : dialog->findChildren<QLabel*>()) labels_ << label->text();
            dialog->reject();
        });
    }
    ~RoutedWindow() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    // Runs the action and returns its first effect.
    QString Run(QAction* action) {
        poll_.start();
        action->trigger();
        poll_.stop();
        if (!f.fileRequests.empty()) {
            const QtPrompts::FileRequest& request = f.fileRequests.front();
            return (request.kind == QtPrompts::FileRequest::Open ? "open:" : "save:") +
                   request.title;
        }
        if (!dialog_.isEmpty()) return "dialog:" + dialog_;
        if (!f.messages.empty())
            return (f.messages.front().question ? "ask:" : "message:") + f.messages.front().text;
        if (!urls_.opened.isEmpty())
            return "url:" + QFileInfo(urls_.opened.front().path()).fileName();
        if (!f.frame->isVisible()) return QStringLiteral("closed");
        if (!f.frame->ToolBar()->isVisible()) return QStringLiteral("hidden:tool bar");
        if (!f.frame->statusBar()->isVisible()) return QStringLiteral("hidden:status bar");
        return QString();
    }
    const QStringList& Labels() const { return labels_; }

    GuiFixture f;

private:
    UrlRecorder urls_;
    QTimer poll_;
    QString dialog_;
    QStringList labels_;
};

}  // namespace

class CommandRoutingTest : public QObject {
    Q_OBJECT

private slots:
    void everyCommandHasARoute();
    void reachesItsHandler_data();
    void reachesItsHandler();
    void acceleratorsReachTheirCommand_data();
    void acceleratorsReachTheirCommand();
};

// A command added to the table must be added here too, or this fails.
void CommandRoutingTest::everyCommandHasARoute() {
    std::set<CommandId> routed;
    for (const RouteCase& c : kRoutes) routed.insert(c.id);
    std::set<CommandId> table;
    for (const CommandInfo& command : Commands()) {
        table.insert(command.id);
        // Only the edit commands go without a handler, and they are the cases that do nothing.
        const auto it = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                     [&](const RouteCase& c) { return c.id == command.id; });
        QVERIFY2(it != std::end(kRoutes), command.text);
        QCOMPARE(command.run == nullptr, QString::fromUtf8(it->effect).isEmpty());
    }
    QVERIFY(routed == table);
    std::set<QString> keys;
    for (const auto& [key, effect] : kAcceleratorRoutes) keys.insert(QString::fromUtf8(key));
    std::set<QString> accelerators;
    for (const Accelerator& accelerator : Accelerators())
        accelerators.insert(QString::fromUtf8(accelerator.key));
    QVERIFY(keys == accelerators);
}

void CommandRoutingTest::reachesItsHandler_data() {
    QTest::addColumn<CommandId>("id");
    QTest::addColumn<QString>("effect");
    QTest::addColumn<QString>("shows");
    for (const RouteCase& c : kRoutes) {
        QTest::newRow(FindCommand(c.id)->text)
            << c.id << QString::fromUtf8(c.effect) << QString::fromUtf8(c.shows);
    }
}

void CommandRoutingTest::reachesItsHandler() {
    QFETCH(CommandId, id);
    QFETCH(QString, effect);
    QFETCH(QString, shows);
    RoutedWindow window;
    QCOMPARE(window.Run(window.f.frame->Action(id)), effect);
    if (!shows.isEmpty()) QVERIFY2(window.Labels().contains(shows), qPrintable(shows));
    QCOMPARE(window.f.doc->notifyRunning, 0);
}

void CommandRoutingTest::acceleratorsReachTheirCommand_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("effect");
    for (const auto& [key, effect] : kAcceleratorRoutes)
        QTest::newRow(key) << QString::fromUtf8(key) << QString::fromUtf8(effect);
}

void CommandRoutingTest::acceleratorsReachTheirCommand() {
    QFETCH(QString, key);
    QFETCH(QString, effect);
    RoutedWindow window;
    QAction* bound = nullptr;
    // The window's own actions, outside the menu: the accelerators.
    for (QAction* action : window.f.frame->actions()) {
        if (action->shortcut() == QKeySequence(key)) bound = action;
    }
    QVERIFY2(bound, qPrintable(key));
    QCOMPARE(window.Run(bound), effect);
}

QTEST_MAIN(CommandRoutingTest)
#include "CommandRoutingTest.moc"
