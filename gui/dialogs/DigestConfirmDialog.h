#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

namespace zentrova::gui {

// The digest confirmation (dialog 134): the digest's title and the To address, which the user
// may change for this one mail. Accepted means confirmed.
class DigestConfirmDialog final : public QDialog {
    Q_OBJECT
public:
    explicit DigestConfirmDialog(QWidget* parent = nullptr);

    void SetTitle(const QString& title);
    void SetAddress(const QString& address);
    QString Address() const;

private:
    QLabel* title_;
    QLineEdit* address_;
};

}  // namespace zentrova::gui
