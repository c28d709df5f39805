// The log pane: the newest lines that fit its height, rebuilt on every new line and once a
// resize has settled.
#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QtMath>

#include "gui/AppFont.h"
#include "gui/LogPane.h"
#include "log/OperationLog.h"
#include "support/FakeClock.h"
#include "text/Literal.h"

using namespace zentrova;
using namespace zentrova::gui;

class LogPaneTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheNewestLinesThatFit_data();
    void showsTheNewestLinesThatFit();
    void resizeRebuildsOnceSettled();
    void newestLineWholeWithTheProgramsFont_data();
    void newestLineWholeWithTheProgramsFont();
    void longLinesShowTheirWholeTextInATip();

private:
    // Sizes the pane so that exactly `lines` lines fit (plus a remainder short of one more).
    static void FitLines(gui::LogPane& pane, int lines) {
        const qreal line = pane.LineHeight();
        const int chrome = pane.height() - pane.viewport()->height();
        pane.resize(600, chrome + 4 + qCeil(lines * line + line / 2));
    }
};

void LogPaneTest::showsTheNewestLinesThatFit_data() {
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("firstShown");  // 1-based number of the top line; 0: none
    QTest::newRow("nothing yet") << 0 << 20 << 0;
    QTest::newRow("all of a few") << 5 << 20 << 1;
    QTest::newRow("newest of many") << 30 << 20 << 11;
    QTest::newRow("across the wrap") << 230 << 20 << 211;
    QTest::newRow("less than a line") << 10 << 0 << 0;
}

void LogPaneTest::showsTheNewestLinesThatFit() {
    QFETCH(int, written);
    QFETCH(int, room);
    QFETCH(int, firstShown);
    testing::FakeClock clock(2008, 4, 3, 9, 5, 7);
    OperationLog log(clock);
    gui::LogPane pane(log);
    pane.show();
    FitLines(pane, room);
    QCOMPARE(pane.LinesThatFit(), room);
    for (int i = 1; i <= written; ++i) log.Add("line %03d", i);

    const QStringList shown = pane.toPlainText().split('\n', Qt::SkipEmptyParts);
    if (firstShown == 0) {
        QVERIFY(shown.isEmpty());
        return;
    }
    QCOMPARE(shown.size(), written - firstShown + 1);
    QCOMPARE(shown.first(),
             QStringLiteral("04/03 09:05:07 line %1").arg(firstShown, 3, 10, QChar('0')));
    QCOMPARE(shown.last(),
             QStringLiteral("04/03 09:05:07 line %1").arg(written, 3, 10, QChar('0')));
    // The newest line is really on screen, not scrolled below the pane's edge.
    QTextCursor end(pane.document());
    end.movePosition(QTextCursor::End);
    const QRect box = pane.cursorRect(end);
    QVERIFY2(
        box.top() >= 0 && box.bottom() < pane.viewport()->height(),
        qPrintable(QStringLiteral("%1 > %2").arg(box.bottom()).arg(pane.viewport()->height())));
}

void LogPaneTest::resizeRebuildsOnceSettled() {
    testing::FakeClock clock;
    OperationLog log(clock);
    gui::LogPane pane(log);
    pane.show();
    FitLines(pane, 5);
    for (int i = 1; i <= 40; ++i) log.Add("line %03d", i);
    QCOMPARE(pane.toPlainText().count('\n') + 1, 5);

    // A drag sends many sizes; the text follows the last one once the drag has stopped.
    FitLines(pane, 8);
    FitLines(pane, 12);
    QCOMPARE(pane.toPlainText().count('\n') + 1, 5);
    QTRY_COMPARE(pane.toPlainText().count('\n') + 1, 12);
    QVERIFY(pane.toPlainText().endsWith(QStringLiteral("line 040")));
}

void LogPaneTest::newestLineWholeWithTheProgramsFont_data() {
    QTest::addColumn<int>("height");
    for (int height : {61, 140, 233, 377, 480, 517, 610})
        QTest::newRow(qPrintable(QString::number(height))) << height;
}

// The Japanese font lays each line out taller than its line spacing; counted by the spacing, the
// pane holds one line more than it shows and the newest one falls below its edge.
void LogPaneTest::newestLineWholeWithTheProgramsFont() {
    QFETCH(int, height);
    const QFont before = QApplication::font();
    gui::UseJapaneseFont();
    testing::FakeClock clock(2008, 4, 3, 9, 5, 7);
    OperationLog log(clock);
    gui::LogPane pane(log);
    pane.show();
    pane.resize(600, height);
    for (int i = 1; i <= 120; ++i) log.Add("%s line %03d", "送信しました"_sj.c_str(), i);

    QVERIFY(pane.toPlainText().endsWith(QStringLiteral("line 120")));
    QTextCursor end(pane.document());
    end.movePosition(QTextCursor::End);
    const QRect box = pane.cursorRect(end);
    const int bottom = pane.viewport()->height();
    QVERIFY2(
        box.top() >= 0 && box.bottom() < bottom,
        qPrintable(
            QStringLiteral("line %1..%2, pane %3").arg(box.top()).arg(box.bottom()).arg(bottom)));
    // No line is given away either: one more would not have fitted.
    QVERIFY2(box.bottom() + box.height() >= bottom - 4,
             qPrintable(QStringLiteral("line ends %1, pane %2").arg(box.bottom()).arg(bottom)));
    QApplication::setFont(before);
}

void LogPaneTest::longLinesShowTheirWholeTextInATip() {
    testing::FakeClock clock(2008, 4, 3, 9, 5, 7);
    OperationLog log(clock);
    gui::LogPane pane(log);
    pane.show();
    pane.resize(260, 120);
    log.Add("short");
    log.Add("%s", "メール送信エラー: 550 5.1.1 mailbox unavailable for recipient"_sj.c_str());
    QTRY_COMPARE(pane.toPlainText().count('\n'), 1);

    struct Case {
        int line;
        QString tip;
    } cases[] = {
        {0, QString()},
        {1, QStringLiteral(
                "04/03 09:05:07 メール送信エラー: 550 5.1.1 mailbox unavailable for recipient")},
    };
    for (const Case& c : cases) {
        const QTextBlock block = pane.document()->findBlockByNumber(c.line);
        const QPoint at = pane.cursorRect(QTextCursor(block)).center() + QPoint(20, 0);
        QCOMPARE(pane.ToolTipAt(at), c.tip);
    }
}

QTEST_MAIN(LogPaneTest)
#include "LogPaneTest.moc"
