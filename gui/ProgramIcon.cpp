/*
 * Builds icons that draw from raw premultiplied ARGB pixel resources kept per size under the sized
 * folder, and fall back to the SVG resource at any size without a complete square resource. The
 * pixmap method is the core path: paint goes through it, and actualSize applies the same Rendered
 * test to the same resource path. Pixmaps made from the pixel resources are kept in the global
 * QPixmapCache, keyed by icon name, size and mode. Each engine loads the SVG icon only when first
 * needed, and a clone carries the loaded icon along.
 */
#include "gui/ProgramIcon.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QIconEngine>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QResource>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <optional>
#include <utility>

namespace zentrova::gui {

namespace {

class PrerenderedIconEngine final : public QIconEngine {
public:
    explicit PrerenderedIconEngine(QString name) : name_(std::move(name)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // The mode is part of the key because modes other than Normal are turned into the style's
        // version of the picture, so each mode needs its own cache entry.
        const QString key = QStringLiteral("zentrova-icon:%1:%2x%3:%4")
                                .arg(name_)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(static_cast<int>(mode));
        QPixmap pixmap;
        if (QPixmapCache::find(key, &pixmap)) return pixmap;
        const QResource pixels(PixelsPath(size));
        // Without a resource of exactly width × height × 4 bytes (for example 9216 for 48×48), the
        // SVG draws the picture, and that result is not put into the cache here.
        if (!Rendered(pixels, size)) return Svg().pixmap(size, mode, state);
        const QByteArray data = pixels.uncompressedData();
        // Each row is width × 4 bytes, one 32-bit premultiplied pixel per point, so the data is
        // read row after row with no padding.
        pixmap = QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(data.constData()),
                                           size.width(), size.height(), size.width() * 4,
                                           QImage::Format_ARGB32_Premultiplied));
        // The other modes as the SVG engine makes them: the style's version of the picture.
        if (mode != QIcon::Normal) {
            // Only a QApplication has a widget style; without one, every mode gets the Normal
            // pixels.
            if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
                QStyleOption option(0);
                option.palette = QGuiApplication::palette();
                pixmap = app->style()->generatedIconPixmap(mode, pixmap, &option);
            }
        }
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // The rect is in logical pixels. Scaling by the device ratio asks for physical pixels: a
        // 16×16 rect at ratio 2 uses the 32-pixel resource, and setting the ratio back makes
        // drawPixmap fit it into the 16×16 rect.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Rendered(QResource(PixelsPath(size)), size) ? size
                                                           : Svg().actualSize(size, mode, state);
    }

    // The rendered sizes: the window icon is made of these (the window system asks for every
    // size an icon has, and would otherwise have the SVG drawn at sizes of its own choosing).
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        const QDir folder(QStringLiteral(":/icons/sized/") + name_);
        for (const QString& file : folder.entryList({QStringLiteral("*.argb")}, QDir::Files)) {
            // Files are named by their edge, such as "32.argb": chopping the five characters of
            // ".argb" leaves "32". A name whose rest is not a positive number gives 0 and is
            // skipped.
            const int edge = file.chopped(5).toInt();
            if (edge > 0) sizes.append(QSize(edge, edge));
        }
        // All sizes are square, so ordering by width orders them from smallest to largest.
        std::sort(sizes.begin(), sizes.end(),
                  [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
        return sizes;
    }

    // The private copy constructor also copies svg_, so a clone does not load the SVG again.
    QIconEngine* clone() const override { return new PrerenderedIconEngine(*this); }
    QString key() const override { return QStringLiteral("zentrova-prerendered"); }

private:
    PrerenderedIconEngine(const PrerenderedIconEngine& other)
        : QIconEngine(other), name_(other.name_), svg_(other.svg_) {}

    QString PixelsPath(const QSize& size) const {
        return QStringLiteral(":/icons/sized/%1/%2.argb").arg(name_).arg(size.width());
    }

    // Rendered at this size: a square with every pixel there.
    static bool Rendered(const QResource& pixels, const QSize& size) {
        return size.width() == size.height() && pixels.isValid() &&
               pixels.size() == qint64(size.width()) * size.height() * 4;
    }

    const QIcon& Svg() {
        if (!svg_) svg_ = QIcon(QStringLiteral(":/icons/%1.svg").arg(name_));
        return *svg_;
    }

    QString name_;
    std::optional<QIcon> svg_;
};

}  // namespace

// The QIcon takes ownership of the engine it is given.
QIcon ProgramIcon(const QString& name) { return QIcon(new PrerenderedIconEngine(name)); }

}  // namespace zentrova::gui
