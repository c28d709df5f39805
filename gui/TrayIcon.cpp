/*
 * Mirrors the controller's status panes in the tray. TrayStateOf derives running and the mark from
 * the pane texts, and Refresh stores that state, paints a picture from it and rebuilds the
 * tooltip. The menu holds the main window's own QActions, so their text, enabled state and command
 * stay the window's. Shown pairs Qt's visibility with an availability check that tests can
 * replace.
 */
#include "gui/TrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <utility>

#include "app/Commands.h"
#include "app/Controller.h"
#include "gui/InstanceNotice.h"
#include "gui/MainWindow.h"
#include "gui/ProgramIcon.h"
#include "text/Literal.h"

namespace zentrova::gui {

TrayState TrayStateOf(const Controller& view) {
    TrayState state;
    // Only this exact notify text counts as running; any other text, empty included, shows the
    // stopped picture.
    state.running = view.StatusText(StatusPane::Notify) == "スケジュール動作中"_sj;
    // The outbox pane names failed mails only when there are some; that is what needs the user.
    // So does a calendar source whose latest sync failed.
    if (view.StatusText(StatusPane::Outbox).find("送信失敗"_sj) != std::string::npos ||
        !view.StatusText(StatusPane::Sources).empty()) {
        // Failures are tested first, so they win when a mail is also being sent.
        state.mark = TrayMark::Failures;
    } else if (!view.StatusText(StatusPane::Mail).empty()) {
        state.mark = TrayMark::Sending;
    }
    return state;
}

TrayIcon::TrayIcon(MainWindow& frame, Controller& view)
    : QObject(&frame),
      frame_(frame),
      view_(view),
      icon_(new QSystemTrayIcon(this)),
      menu_(new QMenu(&frame)) {
    menu_->setObjectName(QStringLiteral("trayMenu"));
    QAction* show = menu_->addAction(QStringLiteral("ウィンドウを表示(&O)"));
    show->setObjectName(QStringLiteral("trayShowWindow"));
    connect(show, &QAction::triggered, this, [this] { BringToFront(frame_); });
    menu_->addSeparator();
    menu_->addAction(frame_.Action(CommandId::StartStop));
    menu_->addSeparator();
    for (CommandId id :
         {CommandId::DigestToday, CommandId::DigestTomorrow, CommandId::DigestDayAfter,
          CommandId::DigestThisWeek, CommandId::DigestNextWeek})
        menu_->addAction(frame_.Action(id));
    menu_->addSeparator();
    menu_->addAction(frame_.Action(CommandId::AppExit));
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                // Only a plain click toggles the window; the context click opens the menu set
                // above, and other reasons are ignored.
                if (why == QSystemTrayIcon::Trigger) ToggleWindow(frame_);
            });
    connect(icon_, &QSystemTrayIcon::messageClicked, this, [this] {
        // A balloon shown without onClick leaves an empty function, so a click on it does nothing.
        if (balloonClicked_) balloonClicked_();
    });
    // Sets the picture and tip before Show can put the icon on screen.
    Refresh();
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::DesktopHasTray() { return QSystemTrayIcon::isSystemTrayAvailable(); }

QString TrayIcon::ToolTip() const {
    QString tip = state_.running ? QStringLiteral("Zentrova - スケジュール動作中")
                                 : QStringLiteral("Zentrova - スケジュール停止中");
    switch (state_.mark) {
        case TrayMark::Failures:
            return tip + QStringLiteral(" - 送信に失敗したメールがあります");
        case TrayMark::Sending:
            return tip + QStringLiteral(" - メール送信中");
        case TrayMark::None:
            break;
    }
    return tip;
}

QIcon TrayIcon::IconFor(TrayState state) const {
    // One picture: grey when stopped, with a blue dot while sending, a red one for failures.
    const QIcon base = ProgramIcon(QStringLiteral("zentrova"));
    // QIcon::Disabled renders the grey picture of a stopped notifier.
    QPixmap pixmap = base.pixmap(QSize(32, 32), state.running ? QIcon::Normal : QIcon::Disabled);
    if (state.mark != TrayMark::None) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(state.mark == TrayMark::Failures ? QColor(0xd0, 0x20, 0x20)
                                                          : QColor(0x20, 0x60, 0xd0));
        // A 14-pixel dot in the lower-right corner of the 32-pixel picture, outlined in white so
        // it stands out from the picture beneath.
        painter.drawEllipse(QRect(17, 17, 14, 14));
    }
    return QIcon(pixmap);
}

void TrayIcon::Refresh() {
    state_ = TrayStateOf(view_);
    icon_->setIcon(IconFor(state_));
    icon_->setToolTip(ToolTip());
}

void TrayIcon::Show() { icon_->show(); }

bool TrayIcon::Shown() const { return icon_->isVisible() && trayAvailable_(); }

void TrayIcon::ShowMessage(const QString& title, const QString& text, bool warning,
                           std::function<void()> onClick) {
    balloonClicked_ = std::move(onClick);
    icon_->showMessage(title, text,
                       warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
}

void TrayIcon::ToggleWindow(QWidget& window) {
    // A minimised window is visible to Qt yet counts as hidden here, so it is brought forward
    // rather than hidden.
    if (window.isVisible() && !window.isMinimized()) {
        window.hide();
    } else {
        BringToFront(window);
    }
}

}  // namespace zentrova::gui
