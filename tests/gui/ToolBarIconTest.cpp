// The tool bar's digest buttons: each must be told from the others by its picture alone, at the
// small size a tool bar may use, not only by its tool tip.
#include <QAction>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <utility>

#include "GuiFixture.h"
#include "app/Commands.h"

using namespace zentrova;
using namespace zentrova::gui;

namespace {

// Share of the pixels in which two pictures differ visibly (in any channel, alpha included).
double DifferingShare(const QImage& a, const QImage& b) {
    constexpr int kVisible = 64;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            const int d =
                std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                          std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
            differing += d >= kVisible;
        }
    }
    return double(differing) / (a.width() * a.height());
}

}  // namespace

class ToolBarIconTest : public QObject {
    Q_OBJECT

private slots:
    void digestIconsAreToldApartByTheirPictures();
};

void ToolBarIconTest::digestIconsAreToldApartByTheirPictures() {
    testing::GuiFixture f;
    f.Open();
    const std::pair<CommandId, const char*> digests[] = {
        {CommandId::DigestThisWeek, "this week"},
        {CommandId::DigestNextWeek, "next week"},
        {CommandId::DigestToday, "today"},
        {CommandId::DigestTomorrow, "tomorrow"},
        {CommandId::DigestDayAfter, "the day after"}};
    for (int size : {16, 24}) {
        std::vector<QImage> pictures;
        for (const auto& [id, name] : digests) {
            QAction* action = f.frame->Action(id);
            QVERIFY2(action && !action->icon().isNull(), name);
            pictures.push_back(
                action->icon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32));
        }
        // A tenth of the picture, beyond the calendar frame they share, is what sets each apart.
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            for (std::size_t j = i + 1; j < pictures.size(); ++j) {
                const double share = DifferingShare(pictures[i], pictures[j]);
                QVERIFY2(share >= 0.10, qPrintable(QStringLiteral("%1 / %2 at %3 px: %4")
                                                       .arg(digests[i].second, digests[j].second)
                                                       .arg(size)
                                                       .arg(share)));
            }
        }
    }
}

QTEST_MAIN(ToolBarIconTest)
#include "ToolBarIconTest.moc"
