#pragma once

#include <QString>
#include <QStringList>

// Where the help command finds the user guide. The guide is installed with the other documents
// (<prefix>/share/doc/zentrova/docs/guide/index.html beside <prefix>/bin), and a program run
// from a build tree (build/bin of the checkout) reads the checkout's docs/guide/index.html, so
// that the guide of the same version opens either way.
namespace zentrova::gui {

// The places the guide may be for a program in programDir, the installed one first, each clean
// and absolute.
QStringList UserGuideCandidates(const QString& programDir);

// The first candidate that is a file (a link to one counts); empty when there is none.
QString FindUserGuide(const QString& programDir);

}  // namespace zentrova::gui
