#include "gui/AppFont.h"

#include <QApplication>
#include <QFont>

namespace zentrova::gui {

void UseJapaneseFont() {
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                      QStringLiteral("IPAexGothic"), QStringLiteral("IPAGothic"),
                      QStringLiteral("TakaoGothic"), QStringLiteral("VL Gothic"), font.family()});
    QApplication::setFont(font);
}

}  // namespace zentrova::gui
