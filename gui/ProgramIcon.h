#pragma once

#include <QIcon>
#include <QString>

namespace zentrova::gui {

// One of the program's icons (resources/icons/<name>.svg). At a size the build rendered it at
// (gui/CMakeLists.txt) its pixmap is made from those pixels when first asked for; at any other
// size, and only then, the SVG is read and drawn. The same pixels as a QIcon of the SVG, without
// parsing the SVG when the icon is made or drawing it at the sizes the window starts with.
QIcon ProgramIcon(const QString& name);

}  // namespace zentrova::gui
