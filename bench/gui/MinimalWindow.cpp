// The yardstick for the desktop program's start-up and idle cost: the least a Qt 6 Widgets
// program does to show a main window with one line of Japanese text.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal - スケジュール通知"));
    window.setCentralWidget(
        new QLabel(QStringLiteral("ヘルプを表示するには F1 キーを押してください。")));
    window.resize(720, 480);
    window.show();
    return app.exec();
}
