/*
 * Points the running application at Japanese fonts and at Qt's own widget translations; both act
 * on the global QApplication, so an application object must exist before either is called.
 */
#include "gui/AppFont.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zentrova::gui {

void UseJapaneseFont() {
    QFont font = QApplication::font();
    // The application's current family stays last in the list, so text still has a font when none
    // of the named families is installed.
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                      QStringLiteral("IPAexGothic"), QStringLiteral("IPAGothic"),
                      QStringLiteral("TakaoGothic"), QStringLiteral("VL Gothic"), font.family()});
    QApplication::setFont(font);
}

bool LoadQtTranslations(const QLocale& locale) {
    // qtbase_xx carries the texts of the widgets; it lives as long as the application.
    auto* translator = new QTranslator(qApp);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace zentrova::gui
