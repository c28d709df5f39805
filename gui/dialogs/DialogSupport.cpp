#include "gui/dialogs/DialogSupport.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QValidator>
#include <QWidget>
#include <cmath>
#include <limits>

#include "text/Encoding.h"

namespace zentrova::gui {

QString FromCp932(const std::string& cp932) {
    return QString::fromStdString(text::Cp932ToUtf8(cp932));
}

std::optional<std::string> ToCp932(const QString& text) {
    std::size_t replaced = 0;
    std::string cp932 = text::Utf8ToCp932(text.toStdString(), &replaced);
    if (replaced != 0) return std::nullopt;
    return cp932;
}

QString FromPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string ToPath(const QString& text) { return QFile::encodeName(text).toStdString(); }

namespace {

// The same boxes as the main window's: captioned with the program's name, Japanese buttons.
enum class Buttons { Ok, OkCancel, OkCancelDefaultCancel };

bool RunMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, Buttons buttons) {
    QMessageBox box(icon, QStringLiteral("Zentrova"), text, QMessageBox::NoButton, parent);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = buttons == Buttons::Ok ? nullptr
                                                 : box.addButton(QStringLiteral("キャンセル"),
                                                                 QMessageBox::RejectRole);
    box.setDefaultButton(buttons == Buttons::OkCancelDefaultCancel ? cancel : ok);
    box.exec();
    return box.clickedButton() == ok;
}

QMessageBox::Icon MessageIcon(Severity severity) {
    switch (severity) {
        case Severity::Information:
            return QMessageBox::Information;
        case Severity::Warning:
            return QMessageBox::Warning;
        case Severity::Error:
            return QMessageBox::Critical;
    }
    return QMessageBox::Warning;
}

}  // namespace

DialogMessages StandardMessages() {
    DialogMessages m;
    m.message = [](QWidget* parent, const QString& text, Severity severity) {
        RunMessageBox(parent, MessageIcon(severity), text, Buttons::Ok);
    };
    m.askOkCancel = [](QWidget* parent, const QString& text, Question kind) {
        if (kind == Question::Risky)
            return RunMessageBox(parent, QMessageBox::Warning, text,
                                 Buttons::OkCancelDefaultCancel);
        return RunMessageBox(parent, QMessageBox::Question, text, Buttons::OkCancel);
    };
    return m;
}

namespace {

// The bytes a field's text takes in the form it is stored in; nothing when that form cannot
// hold it.
using StoredBytes = std::optional<std::string> (*)(const QString&);

class ByteLimitValidator final : public QValidator {
public:
    ByteLimitValidator(StoredBytes stored, std::size_t maxBytes, QLineEdit* edit)
        : QValidator(edit), stored_(stored), maxBytes_(maxBytes), edit_(edit) {}

    State validate(QString& input, int&) const override {
        std::optional<std::string> bytes = stored_(input);
        if (!bytes) return Invalid;
        if (bytes->size() <= maxBytes_) return Acceptable;
        // The edit's text is still the one before this change: allow what does not grow it.
        std::optional<std::string> before = stored_(edit_->text());
        return before && bytes->size() < before->size() ? Acceptable : Invalid;
    }

private:
    StoredBytes stored_;
    std::size_t maxBytes_;
    QLineEdit* edit_;
};

std::optional<std::string> PathBytes(const QString& text) { return ToPath(text); }

}  // namespace

void LimitToCp932(QLineEdit* edit, std::size_t maxBytes) {
    edit->setValidator(new ByteLimitValidator(ToCp932, maxBytes, edit));
}

void LimitPathLength(QLineEdit* edit, std::size_t maxBytes) {
    edit->setValidator(new ByteLimitValidator(PathBytes, maxBytes, edit));
}

std::string FieldText(const QLineEdit* edit, std::size_t maxBytes) {
    std::string bytes = text::Utf8ToCp932(edit->text().toStdString());
    text::CutCp932(bytes, maxBytes);
    return bytes;
}

QString HalfWidthNumber(const QString& text) {
    QString folded = text;
    for (QChar& c : folded) {
        const char16_t u = c.unicode();
        if (u >= u'\uff10' && u <= u'\uff19') {
            c = QChar(u'0' + (u - u'\uff10'));
        } else if (u == u'\u3000') {
            c = u' ';
        } else if (u == u'\uff0b') {
            c = u'+';
        } else if (u == u'\uff0d' || u == u'\u2212') {
            c = u'-';
        }
    }
    return folded;
}

std::optional<int32_t> LeadingInteger(const QString& typed, bool allowSign) {
    const QString text = HalfWidthNumber(typed);
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (allowSign && i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int64_t value = 0;
    qsizetype digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    if (negative) value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

QFont ListingFont() {
    // Noto's CJK monospace face draws the full-width characters at exactly twice the width of
    // the half-width ones; the generic fixed font usually falls back to a proportional CJK face.
    static const QString kCjkMono = QStringLiteral("Noto Sans Mono CJK JP");
    QFont font = QFontDatabase::families().contains(kCjkMono)
                     ? QFont(kCjkMono)
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(QApplication::font().pointSizeF());
    return font;
}

void ResizeToDialogUnits(QDialog& dialog, int widthUnits, int heightUnits) {
    // The unit of the original templates: a quarter of the average width of the Latin letters
    // and an eighth of the font's em height. (A CJK font's line height holds generous leading,
    // which would make every dialog half again as tall as its template.)
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFont font = dialog.font();
    const double unitX = QFontMetricsF(font).horizontalAdvance(kLetters) /
                         static_cast<double>(kLetters.size()) / 4.0;
    const double unitY = QFontInfo(font).pixelSize() / 8.0;
    QSize wanted(static_cast<int>(std::ceil(widthUnits * unitX)),
                 static_cast<int>(std::ceil(heightUnits * unitY)));
    dialog.resize(wanted.expandedTo(dialog.sizeHint()));
}

}  // namespace zentrova::gui
