/*
 * Serves the two tool bar extension-button icons as icons whose engine asks the base style for the
 * real picture only when it is first painted, measured or turned into a pixmap. All other standard
 * icons go straight to the base style. The engine keeps the requested icon kind and layout
 * direction, and on first use builds a QStyleOption with that direction, asks the style and caches
 * the answer for every later call.
 */
#include "gui/DeferredIconStyle.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

namespace zentrova::gui {

namespace {

// Stands for one of the base style's standard icons and asks the style for it on first use.
class DeferredIconEngine final : public QIconEngine {
public:
    DeferredIconEngine(const QStyle* style, QStyle::StandardPixmap which,
                       Qt::LayoutDirection direction)
        : style_(style), which_(which), direction_(direction) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // The requested size is divided by scale before the pixmap is asked for at that scale; for
        // example, 32×32 at scale 2 asks for 16×16.
        return Icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return false; }  // asking would read the file
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon& Icon() {
        // read_ is set even when the style is already gone (QPointer reads null after deletion).
        // The icon is then left null and is never asked for again, so a vanished style costs one
        // check, not a retry on every paint.
        if (!read_ && style_) {
            QStyleOption option;
            option.direction = direction_;
            icon_ = style_->standardIcon(which_, &option);
        }
        read_ = true;
        return icon_;
    }

    QPointer<const QStyle> style_;
    QStyle::StandardPixmap which_;
    Qt::LayoutDirection direction_;
    QIcon icon_;
    bool read_ = false;
};

}  // namespace

DeferredIconStyle::DeferredIconStyle(const QString& key) : QProxyStyle(key) {}

QIcon DeferredIconStyle::standardIcon(StandardPixmap which, const QStyleOption* option,
                                      const QWidget* widget) const {
    // Of what the bars pass, the base style looks only at the direction (a right-to-left
    // layout takes a mirrored picture).
    if (which == SP_ToolBarHorizontalExtensionButton ||
        which == SP_ToolBarVerticalExtensionButton) {
        // Without an option the application's layout direction is used, since direction is the
        // only part of the option the deferred request carries.
        const Qt::LayoutDirection direction =
            option ? option->direction : QGuiApplication::layoutDirection();
        // The engine holds baseStyle() through a QPointer, so an icon that outlives the style does
        // not reach a deleted object.
        return QIcon(new DeferredIconEngine(baseStyle(), which, direction));
    }
    return QProxyStyle::standardIcon(which, option, widget);
}

}  // namespace zentrova::gui
