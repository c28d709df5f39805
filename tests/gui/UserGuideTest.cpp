// The help command's search for the user guide, on folder layouts made for each case: an
// installation (the guide under share/doc beside bin), a build tree (the checkout above build/bin),
// both, and places where something stands at the guide's name that is no guide.
#include <QTest>
#include <filesystem>

#include "gui/UserGuide.h"
#include "support/TempFolder.h"

namespace zentrova::testing {
namespace {

constexpr const char* kInstalled = "usr/share/doc/zentrova/docs/guide/index.html";
constexpr const char* kCheckout = "docs/guide/index.html";

// A file at path (relative to the folder), with the folders above it.
void PutFile(const TempFolder& folder, const QString& path) {
    const std::filesystem::path file = folder / path.toStdString();
    std::filesystem::create_directories(file.parent_path());
    folder.Write(path.toStdString(), "<html></html>\n");
}

}  // namespace

class UserGuideTest : public QObject {
    Q_OBJECT

private slots:
    void findsTheFirstGuideThatIsThere_data();
    void findsTheFirstGuideThatIsThere();
    void namesTheInstalledPlaceFirst();
};

// files: what the layout holds ("dir:" a folder, "link:" a link to a file made beside it);
// program: the folder of the program; found: the guide the search answers, empty for none.
void UserGuideTest::findsTheFirstGuideThatIsThere_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("found");
    QTest::newRow("installed") << QStringList{kInstalled} << "usr/bin" << kInstalled;
    QTest::newRow("build tree") << QStringList{kCheckout} << "build/bin" << kCheckout;
    // A prefix whose bin is two levels below the checkout: the installed guide is the one of
    // the running program's version.
    QTest::newRow("installed before the checkout")
        << QStringList{"usr/share/doc/zentrova/docs/guide/index.html", "docs/guide/index.html"}
        << "usr/bin" << kInstalled;
    QTest::newRow("none") << QStringList{"usr/share/doc/zentrova/README.md", "README.md"}
                          << "usr/bin"
                          << "";
    QTest::newRow("a folder is no guide")
        << QStringList{QStringLiteral("dir:") + kInstalled} << "usr/bin"
        << "";
    QTest::newRow("a folder, then the checkout")
        << QStringList{QStringLiteral("dir:") + kInstalled, kCheckout} << "usr/bin" << kCheckout;
    QTest::newRow("a link to the guide")
        << QStringList{QStringLiteral("link:") + kInstalled} << "usr/bin" << kInstalled;
}

void UserGuideTest::findsTheFirstGuideThatIsThere() {
    QFETCH(QStringList, files);
    QFETCH(QString, program);
    QFETCH(QString, found);
    TempFolder folder;
    QVERIFY(!folder.Path().empty());
    for (const QString& entry : files) {
        if (entry.startsWith(QStringLiteral("dir:"))) {
            std::filesystem::create_directories(folder / entry.mid(4).toStdString());
        } else if (entry.startsWith(QStringLiteral("link:"))) {
            const QString path = entry.mid(5);
            PutFile(folder, path + QStringLiteral(".real"));
            std::filesystem::create_symlink("index.html.real", folder / path.toStdString());
        } else {
            PutFile(folder, entry);
        }
    }
    std::filesystem::create_directories(folder / program.toStdString());
    const QString root = QString::fromStdString(folder.Path());
    const QString guide = gui::FindUserGuide(root + QLatin1Char('/') + program);
    QCOMPARE(guide, found.isEmpty() ? QString() : root + QLatin1Char('/') + found);
}

// The message of a guide that is nowhere names where an installation puts it.
void UserGuideTest::namesTheInstalledPlaceFirst() {
    const QStringList candidates = gui::UserGuideCandidates(QStringLiteral("/opt/z/bin"));
    QVERIFY(!candidates.isEmpty());
    QCOMPARE(candidates.front(), QStringLiteral("/opt/z/share/doc/zentrova/docs/guide/index.html"));
}

}  // namespace zentrova::testing

QTEST_MAIN(zentrova::testing::UserGuideTest)
#include "UserGuideTest.moc"
