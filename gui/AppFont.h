#pragma once

class QLocale;

namespace zentrova::gui {

// The program speaks Japanese only. A desktop font without Japanese takes the Japanese glyphs from
// a fallback font and the digits and letters from itself, which mixes two designs on one line;
// a Japanese font sets the whole line. The families are only named here: Qt takes the first one
// installed when it first lays out text, so the start-up does not wait for a font query.
void UseJapaneseFont();

// Loads Qt's own translations (file choosers, context menus, standard buttons) for the user's
// locale, so the platform's dialogs speak the program's language. False when none is installed
// for that locale; the program then goes on with Qt's English texts.
bool LoadQtTranslations(const QLocale& locale);

}  // namespace zentrova::gui
