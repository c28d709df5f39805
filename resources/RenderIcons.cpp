// Build step: renders each SVG icon at the sizes the window shows before its first paint, so
// that the program takes those pictures as they are instead of parsing and drawing the SVG (or
// decoding an image file, whose reader first looks through the image plug-ins). The pixels are
// those the SVG icon engine draws at that size; the SVG stays the source for every other size
// (high-DPI screens, the about box).
//
//   zentrova-render-icons OUT_DIR SIZES ICON.svg...
// SIZES is a comma-separated list of edge lengths in pixels; each icon becomes
// OUT_DIR/<name>/<size>.argb: the picture's rows, top first, each pixel a premultiplied ARGB32
// word in the machine's byte order (QImage::Format_ARGB32_Premultiplied).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: zentrova-render-icons OUT_DIR SIZES ICON.svg...\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    std::vector<int> sizes;
    for (const QString& size : QString::fromLatin1(argv[2]).split(QLatin1Char(','))) {
        bool ok = false;
        const int edge = size.toInt(&ok);
        if (!ok || edge <= 0) {
            std::fprintf(stderr, "zentrova-render-icons: bad size '%s'\n", qPrintable(size));
            return 2;
        }
        sizes.push_back(edge);
    }
    for (int i = 3; i < argc; ++i) {
        const QString svg = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer renderer(svg);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "zentrova-render-icons: cannot read %s\n", argv[i]);
            return 1;
        }
        // The engine keeps an icon's aspect; a square picture is what fills a square pixmap.
        if (renderer.defaultSize().width() != renderer.defaultSize().height()) {
            std::fprintf(stderr, "zentrova-render-icons: %s is not square\n", argv[i]);
            return 1;
        }
        const QString folder = outDir + QLatin1Char('/') + QFileInfo(svg).completeBaseName();
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "zentrova-render-icons: cannot create %s\n", qPrintable(folder));
            return 1;
        }
        for (int edge : sizes) {
            // As the SVG icon engine draws a pixmap: a transparent square, the whole view box.
            QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                renderer.render(&painter);
            }
            const QString name = QStringLiteral("%1/%2.argb").arg(folder).arg(edge);
            QFile file(name);
            const auto bytes = static_cast<qint64>(image.sizeInBytes());
            if (image.bytesPerLine() != edge * 4 || !file.open(QIODevice::WriteOnly) ||
                file.write(reinterpret_cast<const char*>(image.constBits()), bytes) != bytes) {
                std::fprintf(stderr, "zentrova-render-icons: cannot write %s\n", qPrintable(name));
                return 1;
            }
        }
    }
    return 0;
}
