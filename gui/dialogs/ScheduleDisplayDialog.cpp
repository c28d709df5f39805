#include "gui/dialogs/ScheduleDisplayDialog.h"

#include <QScrollBar>

#include "app/Controller.h"
#include "display/Listing.h"
#include "gui/dialogs/DialogSupport.h"
#include "ui_ScheduleDisplayDialog.h"

namespace zentrova::gui {

ScheduleDisplayDialog::ScheduleDisplayDialog(Controller& view, QWidget* parent)
    : QDialog(parent), view_(view), ui_(std::make_unique<Ui::ScheduleDisplayDialog>()) {
    ui_->setupUi(this);
    // The header's columns stand over the listing's fields only in a font in which every
    // double-byte character is two columns wide; the dialog was laid out in that font.
    setFont(ListingFont());
    ui_->labelHeader->setTextFormat(Qt::PlainText);
    ui_->labelLegend->setTextFormat(Qt::PlainText);
    // The header's text starts where the listing's text does, inside its frame and margin.
    QPlainTextEdit* listing = ui_->plainListing;
    const int inset = listing->frameWidth() + qRound(listing->document()->documentMargin());
    ui_->labelHeader->setContentsMargins(inset, 0, 0, 0);
    BuildListing();
    view_.SetListingRebuilder([this] { BuildListing(); });
    registered_ = true;
    ResizeToDialogUnits(*this, 466, 305);
}

ScheduleDisplayDialog::~ScheduleDisplayDialog() { Unregister(); }

void ScheduleDisplayDialog::BuildListing() {
    ListingTexts texts = ::zentrova::BuildListing(view_.GetDocument().table);
    ui_->labelHeader->setText(FromCp932(texts.Header));
    ui_->labelLegend->setText(FromCp932(texts.Legend));
    QScrollBar* bar = ui_->plainListing->verticalScrollBar();
    const int position = bar->value();
    QString listing = FromCp932(texts.Listing);
    listing.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (listing.endsWith(u'\n')) listing.chop(1);
    ui_->plainListing->setPlainText(listing);
    bar->setValue(position);
}

void ScheduleDisplayDialog::done(int result) {
    Unregister();
    QDialog::done(result);
}

void ScheduleDisplayDialog::Unregister() {
    if (!registered_) return;
    view_.SetListingRebuilder({});
    registered_ = false;
}

}  // namespace zentrova::gui
