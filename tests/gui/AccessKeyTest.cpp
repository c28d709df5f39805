// One access key per letter in each menu and each form: two items under Alt+W would make the key
// pick one of them at random (Qt cycles between them), so the key the user learnt would no longer
// do what its label says.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <functional>
#include <map>
#include <memory>

#include "GuiFixture.h"
#include "gui/TrayIcon.h"
#include "gui/dialogs/BaseSettingsDialog.h"
#include "gui/dialogs/CommunicationSettingsDialog.h"
#include "gui/dialogs/NoticeSettingsDialog.h"
#include "gui/dialogs/OutboxDialog.h"
#include "gui/dialogs/ScheduleDisplayDialog.h"
#include "gui/dialogs/SelectAndSendDialog.h"
#include "gui/dialogs/SourcesDialog.h"
#include "gui/dialogs/TestRunDialog.h"
#include "sources/Http.h"

namespace zentrova::testing {
namespace {

// The letter after the one '&' of a label ("&&" is a literal ampersand); null when none.
QChar AccessKey(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

// The labels that share an access key with an earlier one, "label = label" each; empty when
// every key is taken once.
QStringList Clashes(const QStringList& labels) {
    std::map<QChar, QString> owner;
    QStringList clashes;
    for (const QString& label : labels) {
        const QChar key = AccessKey(label);
        if (key.isNull()) continue;
        auto [it, fresh] = owner.emplace(key, label);
        if (!fresh) clashes << it->second + QStringLiteral(" = ") + label;
    }
    return clashes;
}

QStringList ActionLabels(const QMenu& menu) {
    QStringList labels;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator()) labels << action->text();
    return labels;
}

// Every label of a form that can carry an access key.
QStringList FormLabels(const QWidget& form) {
    QStringList labels;
    for (const QAbstractButton* button : form.findChildren<QAbstractButton*>())
        labels << button->text();
    for (const QLabel* label : form.findChildren<QLabel*>()) labels << label->text();
    for (const QGroupBox* box : form.findChildren<QGroupBox*>()) labels << box->title();
    return labels;
}

}  // namespace

class AccessKeyTest : public QObject {
    Q_OBJECT
private slots:
    void eachMenuGivesEachKeyOnce();
    void eachFormGivesEachKeyOnce();
};

void AccessKeyTest::eachMenuGivesEachKeyOnce() {
    GuiFixture f;
    f.Open();
    gui::TrayIcon tray(*f.frame, *f.view);
    std::vector<std::pair<QString, const QMenu*>> menus{{QStringLiteral("tray"), tray.Menu()}};
    QStringList bar;
    for (const QAction* top : f.frame->menuBar()->actions()) {
        bar << top->text();
        // Submenus too ("開く...(&O)" under "ファイル(&F)").
        std::function<void(const QMenu*)> walk = [&](const QMenu* menu) {
            if (!menu) return;
            menus.emplace_back(menu->title(), menu);
            for (const QAction* a : menu->actions()) walk(a->menu());
        };
        walk(top->menu());
    }
    QVERIFY(menus.size() > 3);
    QVERIFY2(Clashes(bar).isEmpty(), qPrintable(Clashes(bar).join(QStringLiteral("; "))));
    for (const auto& [name, menu] : menus) {
        const QStringList clashes = Clashes(ActionLabels(*menu));
        QVERIFY2(clashes.isEmpty(),
                 qPrintable(name + QStringLiteral(": ") + clashes.join(QStringLiteral("; "))));
    }
}

void AccessKeyTest::eachFormGivesEachKeyOnce() {
    GuiFixture f;
    f.Open();
    Controller& view = *f.view;
    sources::CurlHttpClient http;  // asked nothing: the form is only looked at
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> forms{
        {"basic settings", [&] { return std::make_unique<gui::BaseSettingsDialog>(view); }},
        {"communication settings",
         [&] { return std::make_unique<gui::CommunicationSettingsDialog>(view); }},
        {"notice settings", [&] { return std::make_unique<gui::NoticeSettingsDialog>(view); }},
        {"outbox", [&] { return std::make_unique<gui::OutboxDialog>(view); }},
        {"sources",
         [&] { return std::make_unique<gui::SourcesDialog>(view, http, gui::StandardMessages()); }},
        {"schedule display", [&] { return std::make_unique<gui::ScheduleDisplayDialog>(view); }},
        {"select and send", [&] { return std::make_unique<gui::SelectAndSendDialog>(view); }},
        {"test run", [&] { return std::make_unique<gui::TestRunDialog>(view); }},
    };
    for (const auto& [name, make] : forms) {
        const std::unique_ptr<QWidget> form = make();
        const QStringList labels = FormLabels(*form);
        QVERIFY2(!labels.isEmpty(), name);
        const QStringList clashes = Clashes(labels);
        QVERIFY2(clashes.isEmpty(), qPrintable(QString::fromUtf8(name) + QStringLiteral(": ") +
                                               clashes.join(QStringLiteral("; "))));
    }
}

}  // namespace zentrova::testing

QTEST_MAIN(zentrova::testing::AccessKeyTest)
#include "AccessKeyTest.moc"
