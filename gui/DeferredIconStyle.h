#pragma once

#include <QProxyStyle>

namespace zentrova::gui {

// The application's style, except that the tool bar and menu bar extension buttons' icons are
// read when first drawn. Qt asks for them while it makes every menu bar and tool bar, and the
// base style reads them as image files: the first image file read looks through all the image
// plug-ins, a cost the first paint does not need while no bar overflows.
class DeferredIconStyle final : public QProxyStyle {
public:
    // key names the base style (QStyleFactory), usually QApplication::style()->name().
    explicit DeferredIconStyle(const QString& key);

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace zentrova::gui
