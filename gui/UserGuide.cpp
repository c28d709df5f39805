/*
 * Lists the guide's places relative to the program's folder and returns the first one that is an
 * existing file.
 */
#include "gui/UserGuide.h"

#include <QDir>
#include <QFileInfo>

namespace zentrova::gui {

QStringList UserGuideCandidates(const QString& programDir) {
    const QDir dir(programDir);
    // For /opt/z/bin the candidates are /opt/z/share/doc/zentrova/docs/guide/index.html, then
    // /opt/docs/guide/index.html.
    return {
        QDir::cleanPath(
            dir.absoluteFilePath(QStringLiteral("../share/doc/zentrova/docs/guide/index.html"))),
        QDir::cleanPath(dir.absoluteFilePath(QStringLiteral("../../docs/guide/index.html"))),
    };
}

QString FindUserGuide(const QString& programDir) {
    for (const QString& candidate : UserGuideCandidates(programDir)) {
        if (QFileInfo(candidate).isFile()) return candidate;
    }
    return {};
}

}  // namespace zentrova::gui
