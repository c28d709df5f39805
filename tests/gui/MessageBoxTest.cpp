// The controller's message boxes as the user sees them: each carries the icon of what it says.
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "GuiFixture.h"
#include "gui/dialogs/DigestConfirmDialog.h"
#include "notify/Digest.h"
#include "os/Paths.h"

using namespace zentrova;
using namespace zentrova::gui;

namespace {

struct ShownBox {
    QMessageBox::Icon icon;
    QString text;
    QString defaultButton;
};

// How BoxAnswerer answers a message box.
enum class Answer { ClickOk, PressEnter };

// Answers every modal box while it runs: each message box is recorded and confirmed with OK (or
// with Enter, which takes its default button), a digest confirmation is confirmed as it stands.
class BoxAnswerer {
public:
    explicit BoxAnswerer(Answer answer = Answer::ClickOk) {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this, answer] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                const QPushButton* byDefault = box->defaultButton();
                shown.push_back(
                    {box->icon(), box->text(), byDefault ? byDefault->text() : QString()});
                if (answer == Answer::PressEnter) {
                    QTest::keyClick(box, Qt::Key_Return);
                } else {
                    testing::ClickButton(box, QStringLiteral("OK"));
                }
            } else if (auto* digest = qobject_cast<gui::DigestConfirmDialog*>(modal)) {
                digest->accept();
            }
        });
        poll_.start();
    }
    std::vector<ShownBox> shown;

private:
    QTimer poll_;
};

}  // namespace

class MessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void eachMessageShowsTheIconOfItsSeverity();
    void aStartThatCannotSendWarnsAndEnterCancelsIt();
};

void MessageBoxTest::eachMessageShowsTheIconOfItsSeverity() {
    struct Case {
        const char* name;
        std::function<void(testing::GuiFixture&)> act;
        QMessageBox::Icon icon;
        QString text;  // how the message starts
    } cases[] = {
        {"the mail test went through",
         [](testing::GuiFixture& f) {
             f.view->FinishMailTest({MailSendResult::Kind::Ended, 0});
         },
         QMessageBox::Information, QStringLiteral("テストが終わりました。")},
        {"the mail test's login was refused",
         [](testing::GuiFixture& f) {
             f.view->FinishMailTest({MailSendResult::Kind::Ended, 77},
                                    "AUTH: 535 5.7.8 Authentication credentials invalid\n");
         },
         QMessageBox::Critical,
         QStringLiteral(
             "認証に失敗しました\n\nAUTH: 535 5.7.8 Authentication credentials invalid")},
        {"a digest without an address",
         [](testing::GuiFixture& f) { f.view->Engine().OnDigestCommand(DigestKind::Today); },
         QMessageBox::Critical, QStringLiteral("送信先アドレスが有りません。")},
        {"a path too long to save to",
         [](testing::GuiFixture& f) {
             f.chooserAnswers.push_back(f.Path(QString(int(os::kMaxPathBytes), QLatin1Char('a'))));
             QCOMPARE(f.view->OnFileSaveAs(), FileCommandResult::NotAttempted);
         },
         QMessageBox::Critical, QString()},
        {"notification started without data",
         [](testing::GuiFixture& f) { f.view->Engine().OnStartStop(); }, QMessageBox::Warning,
         QStringLiteral("スケジュールデータが有りません。")},
    };
    for (const Case& c : cases) {
        testing::GuiFixture f(/*realMessageBoxes=*/true);
        f.Open();
        BoxAnswerer answerer;
        c.act(f);
        // Questions before it (OK to start?) are answered with OK and keep the question icon;
        // the message is the last box shown.
        QVERIFY2(!answerer.shown.empty(), c.name);
        const ShownBox& last = answerer.shown.back();
        QVERIFY2(last.text.startsWith(c.text), qPrintable(QString(c.name) + ": " + last.text));
        QVERIFY2(last.icon == c.icon, c.name);
        for (std::size_t i = 0; i + 1 < answerer.shown.size(); ++i)
            QVERIFY2(answerer.shown[i].icon == QMessageBox::Question, c.name);
    }
}

// Without a sender address the notifier cannot send: the question says so with the warning
// icon, and Enter, which takes the default button, leaves notification stopped.
void MessageBoxTest::aStartThatCannotSendWarnsAndEnterCancelsIt() {
    testing::GuiFixture f(/*realMessageBoxes=*/true);
    f.profile.SetText(kSectionMail, "FromAddress", "");
    f.Open();
    BoxAnswerer answerer(Answer::PressEnter);

    f.view->Engine().OnStartStop();

    QCOMPARE(answerer.shown.size(), std::size_t{2});
    QCOMPARE(answerer.shown[0].icon, QMessageBox::Question);  // start notification?
    QCOMPARE(answerer.shown[0].defaultButton, QStringLiteral("OK"));
    QVERIFY(answerer.shown[1].text.startsWith(
        QStringLiteral("送信元のメールアドレスが設定されていません")));
    QCOMPARE(answerer.shown[1].icon, QMessageBox::Warning);
    QCOMPARE(answerer.shown[1].defaultButton, QStringLiteral("キャンセル"));
    QCOMPARE(f.doc->notifyRunning, 0);
}

QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"
