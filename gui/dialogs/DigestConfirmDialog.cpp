/*
 * Builds the digest confirmation in code: a wrapping title label, a CP932-limited To address
 * field, and OK and Cancel buttons wired to accept and reject. The caller fills it with SetTitle
 * and SetAddress before exec and reads Address() after an accepted run. The setters and the getter
 * act on the widgets directly, so the dialog keeps no separate copy of either value.
 */
#include "gui/dialogs/DigestConfirmDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialogs/DialogSupport.h"
#include "text/ByteLimits.h"

namespace zentrova::gui {

namespace {
constexpr std::size_t kAddressBytes = text::kLineBytes;
}

DigestConfirmDialog::DigestConfirmDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DigestConfirmDialog"));
    setWindowTitle(QStringLiteral("一括通知確認"));

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("labelTitle"));
    title_->setWordWrap(true);
    // Plain text, so characters in a digest title are never taken as rich-text markup.
    title_->setTextFormat(Qt::PlainText);

    auto* label = new QLabel(QStringLiteral("送信(To)アドレス(&T)"), this);
    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("editAddress"));
    // The mail's address list holds kAddressBytes of CP932; nothing longer or unspellable is typed.
    LimitToCp932(address_, kAddressBytes);
    // The &T in the label's text then moves focus to the address field.
    label->setBuddy(address_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    // Enter in the address field confirms the dialog.
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addSpacing(6);
    layout->addWidget(label);
    layout->addWidget(address_);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    // Wide enough for a list of addresses, as the original's 290-unit field.
    setMinimumWidth(fontMetrics().averageCharWidth() * 64);
}

void DigestConfirmDialog::SetTitle(const QString& title) { title_->setText(title); }
void DigestConfirmDialog::SetAddress(const QString& address) { address_->setText(address); }
QString DigestConfirmDialog::Address() const { return address_->text(); }

}  // namespace zentrova::gui
