/*
 * Builds the About box in its constructor alone: the icon and the version label in a row, above a
 * button box whose one OK accepts the dialog.
 */
#include "gui/dialogs/AboutDialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "version/Version.h"

namespace zentrova::gui {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("バージョン情報 Zentrova"));

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/zentrova.svg")).pixmap(48, 48));
    auto* version =
        new QLabel(QStringLiteral("Zentrova Version ") + QString::fromLatin1(kVersion), this);
    version->setObjectName(QStringLiteral("version"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    // As the default button, OK also takes Enter.
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addSpacing(12);
    row->addWidget(version, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Wide enough for the caption in the title bar beside the window manager's buttons.
    const QFontMetrics title(font());
    // Title text width, plus six line heights, plus four average characters. With a 200-pixel
    // title, 16-pixel lines and 7-pixel characters, that is 200 + 96 + 28 = 324.
    setMinimumWidth(title.horizontalAdvance(windowTitle()) + 3 * 2 * title.height() +
                    title.averageCharWidth() * 4);
}

}  // namespace zentrova::gui
