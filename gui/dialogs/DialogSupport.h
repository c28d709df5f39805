#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ports/Prompts.h"

class QDialog;
class QFont;
class QLineEdit;
class QWidget;

namespace zentrova::gui {

// The result code with which a settings dialog reports a confirmation; only this code makes the
// opening command copy the values back and save them.
inline constexpr int kDialogConfirmed = 10;

// Domain text (CP932) to and from the widgets' text, through the program's one conversion table.
QString FromCp932(const std::string& cp932);
// A text that CP932 cannot hold fully gives nothing.
std::optional<std::string> ToCp932(const QString& text);

// A file-system path (the system's bytes, not CP932) to and from the widgets' text.
QString FromPath(const std::string& path);
std::string ToPath(const QString& text);

// How a dialog shows its message boxes. Tests put recorders in so that nothing modal runs.
struct DialogMessages {
    // A message with an OK button, with the icon of its severity.
    std::function<void(QWidget* parent, const QString& text, Severity severity)> message;
    // A question with OK and Cancel buttons, put as kind says; true for OK.
    std::function<bool(QWidget* parent, const QString& text, Question kind)> askOkCancel;
};
// The real message boxes (QMessageBox, captioned with the application's name).
DialogMessages StandardMessages();

// An edit field of the original held its text as bytes of the Japanese code page, with the
// byte limit of the buffer its value ends in. This keeps a line edit to the same: an edit that
// would make the text longer than maxBytes in CP932, or that brings in a character CP932 cannot
// represent, is refused as it is typed or pasted, so a value is never garbled. A longer value
// that came from the profile can still be shortened.
void LimitToCp932(QLineEdit* edit, std::size_t maxBytes);

// The same for a path field: at most maxBytes of the system's bytes, any character.
void LimitPathLength(QLineEdit* edit, std::size_t maxBytes);

// The CP932 text of a field, cut on a character boundary to maxBytes (only a value that came in
// longer than its limit is ever cut).
std::string FieldText(const QLineEdit* edit, std::size_t maxBytes);

// A number as the input method types it, in half-width form: full-width digits, blank (U+3000),
// plus and minus become ASCII; everything else stays.
QString HalfWidthNumber(const QString& text);

// The leading decimal integer of a field as the original's number fields read it, after
// HalfWidthNumber: blanks and tabs first are allowed, then an optional sign (only when allowSign)
// and at least one digit; whatever follows the digits is ignored. Nothing when there is no such
// number or it does not fit in 32 bits.
std::optional<int32_t> LeadingInteger(const QString& text, bool allowSign);

// The fixed-pitch font of the listing and the test output: every CP932 double-byte character
// must take exactly two columns of a single-byte one, so the columns line up under the header.
QFont ListingFont();

// Gives a dialog the size its template had, in dialog units of its own font (a quarter of the
// average letter width across, an eighth of the em height down), never smaller than what its
// layout needs. Layouts then take over, so the dialog scales with the font and the screen.
void ResizeToDialogUnits(QDialog& dialog, int widthUnits, int heightUnits);

}  // namespace zentrova::gui
