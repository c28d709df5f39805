#include <QApplication>
#include <QIcon>

#include "gui/ZentrovaApp.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zentrova"));
    QApplication::setOrganizationName(QStringLiteral("Brindleco"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.1"));
    QApplication::setDesktopFileName(QStringLiteral("zentrova"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/zentrova.svg")));
    return zentrova::gui::CZentrovaApp::Run(app);
}
