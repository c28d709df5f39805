// What start-up leaves until later, and the pictures it takes instead of drawing SVGs: the
// program's icons at the rendered sizes must be the SVG icon's own pixels in every mode, other
// sizes still come from the SVG, the bars' extension icons read late are the style's own, and
// work put off until the window's first paint runs once, after it.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPaintEvent>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QWidget>
#include <memory>

#include "gui/AfterFirstPaint.h"
#include "gui/DeferredIconStyle.h"
#include "gui/DesktopApp.h"
#include "gui/ProgramIcon.h"
#include "support/CountingKeyring.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "support/ViewHarness.h"

using namespace zentrova::gui;

namespace {

// Largest difference of any channel over all pixels; -1 when the sizes differ.
int LargestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            largest =
                std::max({largest, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                          std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

class PaintCounter final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

}  // namespace

class StartUpPaintTest : public QObject {
    Q_OBJECT
private slots:
    void iconsAreTheSvgPictures_data();
    void iconsAreTheSvgPictures();
    void windowIconHasEveryRenderedSize();
    void extensionIconsAreTheStylesOwn_data();
    void extensionIconsAreTheStylesOwn();
    void workWaitsForTheFirstPaint();
    void workRunsWhenHiddenUnpainted();
    void nothingRunsForADestroyedWindow();
    void keyringWaitsForTheFirstPaint_data();
    void keyringWaitsForTheFirstPaint();
};

void StartUpPaintTest::iconsAreTheSvgPictures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("mode");
    // The rendered sizes (tool bar, menus, tray, window icon), a size only the SVG has, and the
    // modes a button or the stopped tray asks for.
    const struct {
        const char* name;
        int edge;
    } rows[] = {
        {"digest-today", 24}, {"digest-today", 16}, {"file-save", 32}, {"schedule-display", 24},
        {"zentrova", 32},     {"zentrova", 128},    {"zentrova", 20},  {"about", 48},
    };
    for (const auto& row : rows) {
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
            QTest::addRow("%s %d px mode %d", row.name, row.edge, int(mode))
                << QString::fromLatin1(row.name) << row.edge << int(mode);
        }
    }
}

void StartUpPaintTest::iconsAreTheSvgPictures() {
    QFETCH(QString, name);
    QFETCH(int, edge);
    QFETCH(int, mode);
    const QIcon svg(QStringLiteral(":/icons/%1.svg").arg(name));
    QVERIFY(!svg.isNull());
    const QSize size(edge, edge);
    const auto m = static_cast<QIcon::Mode>(mode);
    const QImage expected = svg.pixmap(size, m).toImage();
    const QImage shown = ProgramIcon(name).pixmap(size, m).toImage();
    QVERIFY(!expected.isNull());
    QCOMPARE(shown.size(), expected.size());
    // Stored premultiplied as the engine draws it: off by a rounding step at most.
    const int difference = LargestDifference(shown, expected);
    QVERIFY2(difference >= 0 && difference <= 2, qPrintable(QString::number(difference)));
    // The same picture again, from the cache, in the same mode.
    QCOMPARE(LargestDifference(ProgramIcon(name).pixmap(size, m).toImage(), shown), 0);
}

void StartUpPaintTest::windowIconHasEveryRenderedSize() {
    // The window system is handed every size an icon lists, the sizes it had from the SVG among
    // them; a tool bar icon lists its own.
    QCOMPARE(ProgramIcon(QStringLiteral("zentrova")).availableSizes(),
             (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {64, 64}, {128, 128}}));
    QCOMPARE(ProgramIcon(QStringLiteral("file-new")).availableSizes(),
             (QList<QSize>{{16, 16}, {24, 24}, {32, 32}}));
}

void StartUpPaintTest::extensionIconsAreTheStylesOwn_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("direction");  // -1: no option, as a menu bar asks
    for (QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
          QStyle::SP_TitleBarCloseButton}) {
        for (int edge : {8, 16, 24}) {
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
                for (int direction : {-1, int(Qt::LeftToRight), int(Qt::RightToLeft)})
                    QTest::addRow("%d at %d px mode %d direction %d", int(which), edge, int(mode),
                                  direction)
                        << int(which) << edge << int(mode) << direction;
            }
        }
    }
}

// Read late or at once, an icon is the picture the application's style gives, in every mode.
void StartUpPaintTest::extensionIconsAreTheStylesOwn() {
    QFETCH(int, which);
    QFETCH(int, edge);
    QFETCH(int, mode);
    QFETCH(int, direction);
    QStyleOption option;
    if (direction >= 0) option.direction = static_cast<Qt::LayoutDirection>(direction);
    const QStyleOption* asked = direction >= 0 ? &option : nullptr;
    const QString name = QApplication::style()->name();
    const DeferredIconStyle deferred(name);
    const std::unique_ptr<QStyle> base(QStyleFactory::create(name));
    QVERIFY(base);
    const auto sp = static_cast<QStyle::StandardPixmap>(which);
    const QIcon late = deferred.standardIcon(sp, asked);
    const QIcon own = base->standardIcon(sp, asked);
    QVERIFY(!late.isNull());
    QCOMPARE(late.availableSizes(), own.availableSizes());
    const QSize size(edge, edge);
    const auto m = static_cast<QIcon::Mode>(mode);
    QCOMPARE(late.actualSize(size, m), own.actualSize(size, m));
    const QImage expected = own.pixmap(size, m).toImage();
    QVERIFY(!expected.isNull());
    QCOMPARE(LargestDifference(late.pixmap(size, m).toImage(), expected), 0);
    // Copied, as a button copies its icon into its style option, it is still the picture.
    const QIcon copy = late;
    QCOMPARE(LargestDifference(copy.pixmap(size, m).toImage(), expected), 0);
}

void StartUpPaintTest::workWaitsForTheFirstPaint() {
    PaintCounter window;
    window.resize(200, 100);
    int runs = 0;
    int paintsWhenRun = -1;
    AfterFirstPaint(window, [&] {
        ++runs;
        paintsWhenRun = window.paints;
    });
    QCoreApplication::processEvents();
    QCOMPARE(runs, 0);  // not shown, not painted
    window.show();
    QCOMPARE(runs, 0);
    QTRY_COMPARE(runs, 1);
    QVERIFY(paintsWhenRun >= 1);
    // Later paints do not run it again.
    window.repaint();
    window.update();
    QCoreApplication::processEvents();
    QTRY_VERIFY(window.paints > paintsWhenRun);
    QCoreApplication::processEvents();
    QCOMPARE(runs, 1);
}

void StartUpPaintTest::workRunsWhenHiddenUnpainted() {
    // A window shown and hidden again before it painted: the work must not wait for a paint that
    // may never come (the tray icon is the way back to such a window).
    PaintCounter window;
    int runs = 0;
    AfterFirstPaint(window, [&] { ++runs; });
    window.show();
    window.hide();
    QTRY_COMPARE(runs, 1);
    window.show();
    QTRY_VERIFY(window.paints > 0);
    QCoreApplication::processEvents();
    QCOMPARE(runs, 1);
}

void StartUpPaintTest::nothingRunsForADestroyedWindow() {
    // Shown and gone before the loop turned: the work, and what it would touch, went with it.
    int runs = 0;
    for (bool shown : {false, true}) {
        auto window = std::make_unique<PaintCounter>();
        AfterFirstPaint(*window, [&] { ++runs; });
        if (shown) window->show();
        window.reset();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
    }
}

void StartUpPaintTest::keyringWaitsForTheFirstPaint_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("waits");
    QTest::newRow("shown") << static_cast<int>(StartWindow::Shown) << true;
    QTest::newRow("minimised") << static_cast<int>(StartWindow::Minimised) << false;
    QTest::newRow("in the tray") << static_cast<int>(StartWindow::InTray) << false;
}

// A D-Bus round trip (and maybe the keyring's unlock prompt) must not come before the window's
// first picture; a start without a window has no picture to wait for. Either way the keyring is
// asked once, and the log says where the password is.
void StartUpPaintTest::keyringWaitsForTheFirstPaint() {
    QFETCH(int, how);
    QFETCH(bool, waits);
    using namespace zentrova;
    testing::TempFolder work;
    testing::ScriptedPrompts prompts;
    testing::CountingKeyring keyring;
    keyring.store.Store({"smtp", ""}, "label", "secret");
    testing::ViewHarness h;
    h.profile.SetInt(kSectionMail, "UseSmtpServer", 1);
    h.profile.SetInt(kSectionMail, "Attestation", 1);
    h.passwords = {&keyring};
    h.lookup = PasswordLookup::Later;
    h.Open(work.Path(), prompts);
    QCOMPARE(keyring.Calls(), 0);

    PaintCounter window;
    window.resize(200, 100);
    int paintsAtLookup = -1;
    keyring.onLookup = [&] { paintsAtLookup = window.paints; };
    AskKeyringOnceShown(window, *h.view, static_cast<StartWindow>(how));
    QCOMPARE(keyring.Calls(), waits ? 0 : 1);
    if (waits) {
        QCoreApplication::processEvents();
        QCOMPARE(keyring.Calls(), 0);
        window.show();
        QTRY_COMPARE(keyring.Calls(), 1);
        QVERIFY(paintsAtLookup >= 1);
    }
    QCOMPARE(h.doc->mail.SmtpPass, std::string("secret"));
    QCOMPARE(h.LogMessages().back(),
             std::string("SMTPパスワードはデスクトップのキーリングに保管されています"));
    window.repaint();
    QCoreApplication::processEvents();
    QCOMPARE(keyring.Calls(), 1);
}

QTEST_MAIN(StartUpPaintTest)
#include "StartUpPaintTest.moc"
